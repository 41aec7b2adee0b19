// The plain way, for comparison: std::getline and a loop over each line's
// bytes, with the same rules (CR dropped, input ends at the first byte 26).
//   digitrun_bench_getline IN OUT

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " IN OUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ofstream out(argv[2], std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t stop = line.find('\x1A');
    if (stop == 0) break;
    if (stop != std::string::npos) line.resize(stop);
    long long current = 0;
    long long longest = 0;
    for (const char c : line) {
      if (c == '\r') continue;
      if (c >= '0' && c <= '9') {
        ++current;
      } else {
        if (current > longest) longest = current;
        current = 0;
      }
    }
    out << (current > longest ? current : longest);
    if (stop != std::string::npos) break;
  }
  return out.good() && (in.eof() || in.good()) ? 0 : 1;
}
