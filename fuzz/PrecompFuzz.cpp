// libFuzzer target: the precompiled-header reader must refuse or accept any
// bytes without reading outside them, and everything an accepted image
// offers must be walkable.
#include "kestrun/Precomp.h"

#include <cstdint>
#include <sstream>

using namespace kestrun;

// Offers the bytes as a precompiled header and, if they are accepted, walks what the image holds:
// tokens, definitions, headers, ifndef records, strings and identifiers. A refusal is a valid
// outcome and ends the run. Nothing is compared; a fault while walking is the failure looked for.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string reason;
    auto p = Precomp::selectBestPrecomp(reinterpret_cast<const char*>(data), size, "fuzz.p", nullptr, &reason);
    if (!p)
        return 0;
    // Building strings from the image's text makes their characters be read, and adding up the
    // lengths gives those reads a use in the return value.
    size_t sum = 0;
    for (Token* t = p->nextToken(); t; t = p->nextToken())
        sum += std::string(p->tokenString(t)).size() + std::string(p->tokenSource(t)).size();
    using First = const PDef* (Precomp::*)() const;
    using Next = const PDef* (Precomp::*)(const PDef*) const;
    // Pairs of member pointers let one loop walk all five definition sections the same way.
    const std::pair<First, Next> sections[] = {
        {&Precomp::entry_macros_first, &Precomp::entry_macros_next}, {&Precomp::exit_macros_first, &Precomp::exit_macros_next},
        {&Precomp::decls_first, &Precomp::decls_next}, {&Precomp::tags_first, &Precomp::tags_next},
        {&Precomp::methods_first, &Precomp::methods_next}};
    for (const auto& [first, next] : sections)
        for (const PDef* d = (p.get()->*first)(); d; d = (p.get()->*next)(d)) {
            sum += std::string(p->name(d)).size();
            // A definition may have no buffer, so the tokens are walked only when there is one.
            if (auto b = p->buffer(d))
                for (Token* t = b->firstToken(); t; t = b->nextToken(t))
                    sum += std::string(p->tokenString(t)).size();
            // Feeds names and definitions from the image back into its lookups; the answers are
            // dropped.
            p->exit_macros_find(p->name(d));
            p->header_find(d);
        }
    for (const HDef* h = p->headers_first(); h; h = p->headers_next(h)) {
        sum += std::string(p->userPath(h)).size() + std::string(p->absolutePath(h)).size();
        p->parent(h);
        for (const Token* g = p->firstGen(h); g; g = p->nextGen(h, g))
            sum += std::string(p->name(g)).size();
        if (auto b = p->buffer(h))
            for (Token* t = b->firstToken(); t; t = b->nextToken(t))
                ++sum;
    }
    for (const IDef* d = p->ifndefTaken_first(); d; d = p->ifndefTaken_next(d)) {
        p->header(d);
        if (auto b = p->buffer(d))
            for (Token* t = b->firstToken(); t; t = b->nextToken(t))
                ++sum;
    }
    for (const char* s = p->strings_first(); s; s = p->strings_next(s))
        ++sum;
    // Each identifier's name goes back through the lookup, which exercises the search with names
    // the image itself holds.
    for (const uint32_t* n = p->identifiers_first(); n; n = p->identifiers_next(n))
        p->identifiers_find(p->name(n));
    std::ostringstream o;
    p->stats(o);
    return sum == 0xffffffff ? 1 : 0;
}
