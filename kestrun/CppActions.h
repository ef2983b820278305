// An observer of the preprocessor engine, told of conditionals, includes
// and definitions. The checker uses none; a compiler front end may.
#pragma once

namespace kestrun {

class Cpp;
struct Token;

class CppActions {
public:
    virtual ~CppActions() = default;
    virtual void setEngine(Cpp*) {}
    virtual void conditional(const Token&) {}
    virtual void endif(const Token&) {}
    virtual void include(const char* /*path*/, bool /*skipped*/) {}
    virtual void fileDone(const char* /*path*/) {}
    virtual void define(const char* /*name*/) {}
    virtual void macroExpansion(const char* /*name*/) {}
};

} // namespace kestrun
