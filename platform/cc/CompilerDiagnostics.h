// CompilerDiagnostics: reads a compiler's error stream as it arrives and
// picks out each diagnostic ("file:line:col: error|warning|note: text") with
// the function named by the "In function '...'" line before it. The
// compiler driver hvcc sends each one as a make alert.
#pragma once

#include <functional>
#include <string>

struct CompilerDiagnostic {
  int eventType = 0;  // 0 error, 1 warning (notes too)
  std::string function;
  std::string file;
  int line = 0;
  std::string text;
  bool operator==(const CompilerDiagnostic&) const = default;
};

class CompilerDiagnostics {
 public:
  using Handler = std::function<void(const CompilerDiagnostic&)>;
  explicit CompilerDiagnostics(Handler handler) : handler_(std::move(handler)) {}

  // Feeds output in any chunks; whole lines are read as they complete.
  void feed(const char* bytes, std::size_t n);
  // Reads a last line without its line end.
  void finish();

  // One line of output (without its line end).
  void readLine(std::string line);

 private:
  Handler handler_;
  std::string partial_;
  std::string function_;
};
