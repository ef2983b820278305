// Fuzzes the lexer and the preprocessor (directives, #if evaluation, macro
// expansion) over arbitrary bytes.
#include "kestrun/Cpp.h"
#include "kestrun/Lex.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using namespace kestrun;

// Lexes the input twice and traps if the two passes disagree, then pulls the same text through the
// preprocessor. The first pass records its tokens and the second is checked against that record.
// Both take their settings from the input size, so they must be set up alike for the comparison to
// mean anything.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ostringstream diag;
    // Every token as kept, then the same text lexed again keeping only a
    // window of tokens: both must give the same tokens.
    struct Seen {
        uint32_t word;
        std::string text;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> kept;
    // Copies the text, because the first lexer is gone when the second pass compares.
    auto seen = [](Lex& lex, const Token* t) {
        const uint32_t v = lex.tokenValue(t);
        return Seen{t->word, hasValueWord(t->type()) ? std::string(lex.stringTable()->text(v)) : std::string()};
    };
    {
        Lex lex(ZRNamedStream::fromText("fuzz.c", text), &diag, nullptr, int(size % 4));
        lex.setKeepComment(size & 1);
        // Stops after a million tokens; the eos token is recorded too, so the second pass must end
        // at the same place.
        for (int n = 0; n < 1000000; ++n) {
            const Token* t = lex.nextToken();
            kept.push_back(seen(lex, t));
            if (t->type() == eos)
                break;
        }
        lex.rewind();
        lex.nextToken();
    }
    {
        Lex lex(ZRNamedStream::fromText("fuzz.c", text), &diag, nullptr, int(size % 4));
        lex.setKeepComment(size & 1);
        lex.setTokensKept(false);
        for (const Seen& k : kept)
            if (!(seen(lex, lex.nextToken()) == k))
                __builtin_trap();
        // After a rewind the first token must come out again.
        lex.rewind();
        if (!kept.empty() && !(seen(lex, lex.nextToken()) == kept.front()))
            __builtin_trap();
    }
    {
        auto lex = std::make_unique<Lex>(ZRNamedStream::fromText("fuzz-input.c", text), &diag, nullptr, 1);
        Cpp cpp(std::move(lex), &diag);
        cpp.initialize(nullptr, false, false, true);
        // The condition does the work; the cap bounds long expansions.
        for (int n = 0; cpp.nextToken()->type() != eos && n < 1000000; ++n) {
        }
    }
    return 0;
}
