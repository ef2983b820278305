// Fuzzes the lexer and the preprocessor (directives, #if evaluation, macro
// expansion) over arbitrary bytes.
#include "kestrun/Cpp.h"
#include "kestrun/Lex.h"

#include <cstddef>
#include <cstdint>
#include <sstream>

using namespace kestrun;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ostringstream diag;
    {
        Lex lex(ZRNamedStream::fromText("fuzz.c", text), &diag, nullptr, int(size % 4));
        lex.setKeepComment(size & 1);
        for (int n = 0; lex.nextToken()->type() != eos && n < 1000000; ++n) {
        }
        lex.rewind();
        lex.nextToken();
    }
    {
        auto lex = std::make_unique<Lex>(ZRNamedStream::fromText("fuzz-input.c", text), &diag, nullptr, 1);
        Cpp cpp(std::move(lex), &diag);
        cpp.initialize(nullptr, false, false, true);
        for (int n = 0; cpp.nextToken()->type() != eos && n < 1000000; ++n) {
        }
    }
    return 0;
}
