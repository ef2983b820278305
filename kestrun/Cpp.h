// The preprocessor engine: a token stream that reads a stack of sources
// (files through their lexers, macro expansions), carries out directives,
// expands macros and hands out what remains from its output buffer. It owns
// the macro table, the header records and the diagnostics.
#pragma once

#include "kestrun/Header.h"
#include "kestrun/Lex.h"
#include "kestrun/Macro.h"
#include "kestrun/MacroTable.h"
#include "kestrun/StringTable.h"
#include "kestrun/TokenBuffer.h"
#include "kestrun/TokenBufferStream.h"
#include "kestrun/TokenStream.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kestrun {

class MacroArgs;
class Precomp;
class PrecompCheck;

// A token together with the buffer that holds it; unexpandable marks are
// keyed by buffer and offset.
struct TokRef {
  Token* tok = nullptr;
  TokenBuffer* buf = nullptr;
  explicit operator bool() const { return tok != nullptr; }
  unsigned type() const { return tok->type(); }
};

class Cpp : public TokenStream {
 public:
  static constexpr int MaxNesting = 256;
  // Tokens one expansion may produce, counting the rescans of its
  // macros; past it the expansion stops with an error.
  static constexpr size_t DefaultExpansionLimit = size_t(1) << 26;

  // input: the main source (usually a Lex, whose string table the engine
  // shares). diag receives every diagnostic; name is used before any
  // source is open.
  Cpp(std::unique_ptr<TokenStream> input, std::ostream* diag, std::shared_ptr<StringTable> strings = nullptr,
      std::string name = "cpp");
  ~Cpp() override;

  // Built-in macros, the input, predefined macros and default paths.
  void initialize(const char* archName, bool addDefaultHeaderDirs, bool addDefaultFrameworkDirs,
                  bool addPredefinedMacros);

  void setTraditional(bool f) { traditional_ = f; }
  void setPedantic(bool f) { pedantic_ = f; }
  void setKeepComment(bool f) { keepComment_ = f; }
  // Keywords written in a GNU spelling ("__inline__") stay identifiers in
  // the output, printed as written; otherwise they get their keyword type.
  void setKeepKeywordSpelling(bool f) { keepKeywordSpelling_ = f; }
  void setDisableLex(bool f) { disableLex_ = f; }
  // Off: the output is read once, forward (as a listing is), so neither it
  // nor the files' lexers keep more than a window of their newest tokens,
  // and memory does not grow with the unit. Set before initialize.
  void setTokensKept(bool f);
  void setDebug(bool f) { debug_ = f; }
  void setExpansionLimit(size_t tokens) { expansionLimit_ = tokens; }
  void setAssembler(bool f) { assembler_ = f; }
  void setNoPrecompWarnings(bool f) { noPrecompWarnings_ = f; }
  void setVerbosePrecompWarnings(bool f) { verbosePrecompWarnings_ = f; }
  void setDontUsePrecomps(bool f) { dontUsePrecomps_ = f; }
  void setPrecompiling(bool f) { precompiling_ = f; }
  void setMultipleArchFlags(bool f) { multipleArchFlags_ = f; }
  void set_use_rel3compat_headers(bool f) { useRel3compatHeaders_ = f; }
  bool precompiling() const { return precompiling_; }

  TokenBuffer* tokenBuffer() const { return output_.get(); }
  std::shared_ptr<StringTable> sharedStringTable() const { return strings_; }
  int nErrors() const { return nErrors_; }
  // The precompiled headers used in this run, in the order used; a
  // fileReference token's value is its image's index here.
  const std::vector<std::shared_ptr<Precomp>>& precomps() const { return precomps_; }
  // Errors the lexers of every file read so far reported on their own.
  int lexerErrors() const;

  // TokenStream
  Token* nextToken() override;
  Token* peekToken() override;
  Token* currToken() override { return cursor_; }
  Token* prevToken() override;
  void rewind() override { cursor_ = nullptr; }
  const char* name() override;
  uint32_t tokenValue(const Token* t) override { return hasValueWord(t->type()) ? t->value : 0; }
  const char* tokenSource(const Token* t) override;
  unsigned tokenLine(const Token* t) override { return t->line(); }
  unsigned tokenPositionInLine(const Token* t) override { return t->column(); }
  unsigned tokenPosition(const Token* t) override;
  bool tokenIsIn(const Token* t) override;
  int tokenCmp(const Token* a, const Token* b) override { return output_->tokenCmp(a, b); }
  int mytype() const override { return CppStream; }
  const StringTable* stringTable() override { return strings_.get(); }

  // Runs the engine over a whole stream, keeping only its macros.
  void discard_input(std::unique_ptr<TokenStream> stream);

  // Macros (definitions).
  void registerPredefinedMacro(const std::string& text);
  void define(const std::string& name, const std::string& text);
  void defineAsOne(const std::string& name);
  void undef(const std::string& name);
  Macro* find_macro(uint32_t name);
  Macro* find_macro(const std::string& name) { return find_macro(intern(name)); }
  const MacroTable& macros() const { return macros_; }
  // The body of a macro as source text (for listings); parses pending text.
  std::string macroDefinitionText(Macro& m);

  // Header search.
  void addSysPath(const std::string& dir) { sysPaths_.push_back(dir); }
  void addFrameworkPath(const std::string& dir) { frameworkPaths_.push_back(dir); }
  void addPrecompPath(const std::string& dir) { precompPaths_.push_back(dir); }
  void addSysPathDefaults();
  void addFrameworkPathDefaults();
  const std::vector<std::string>& headerPaths() const { return sysPaths_; }
  const std::vector<std::string>& frameworkPaths() const { return frameworkPaths_; }
  static std::vector<std::string> builtinSystemHeaderPaths();
  // Writes make-style dependencies of the headers read from now on.
  void write_dependencies(std::ostream* out, bool allHeaders, int column);
  const std::vector<std::unique_ptr<Header>>& headers() const { return allHeaders_; }

  // Precompiled-header bookkeeping, read by a writer.
  const std::unordered_set<uint32_t>& ifdefsNotTaken() const { return ifdefsNotTaken_; }
  const std::unordered_map<uint32_t, std::shared_ptr<IfndefRecord>>& ifndefsTaken() const { return ifndefsTaken_; }

  // Diagnostics.
  void error(const TokRef& at, const std::string& message);
  void warning(const TokRef& at, const std::string& message);
  void notify(const TokRef& at, const std::string& message);

  uint32_t intern(std::string_view s) { return strings_->lookup(s); }
  const char* text(uint32_t h) const { return strings_->text(h); }

 private:
  friend class MacroArgs;

  struct Source {
    TokenStream* stream = nullptr;
    std::unique_ptr<TokenStream> owned;
    std::unique_ptr<TokenBuffer> ownedBuffer;
    TokenBuffer* buffer = nullptr;  // holds the stream's tokens
    Header* header = nullptr;
    Macro* macro = nullptr;
    bool isMacro = false;
  };

  // Cpp.cpp: sources, input, output, dispatch, diagnostics.
  TokRef getInput();
  void ungetInput(const TokRef& r);
  TokRef dispatch(TokRef r, bool& done);
  TokRef readRaw();  // pending, pushed back or input
  void pushTokenStream(std::unique_ptr<TokenStream> stream, Header* header);
  void popSource();
  Source* namedSource();
  Lex* rawLexer();  // the top source when raw line operations may be used
  TokenBuffer* bufferOf(TokenStream* s);
  Token* putToken(const Token& t);
  // Puts a word that is not expanded: a GNU keyword spelling as its keyword.
  Token* putWord(const Token& t);
  Token* putSmallToken(const Token& t);
  void clearGraveyard();
  // Buffers for expansions and arguments come from a pool of emptied ones.
  std::unique_ptr<TokenBuffer> newBuffer(uint32_t blockSize);
  void recycle(std::unique_ptr<TokenBuffer> buffer);
  std::string restOfLineText(const TokRef& directive);
  void problem(bool isWarning, const TokRef& at, const std::string& message);
  void problemAt(bool isWarning, const char* file, unsigned line, const std::string& message);
  const char* sourceName(TokenStream* s);
  std::string tokenString(const TokRef& r);
  uint32_t keywordHandle(unsigned type);
  uint32_t nameOf(const TokRef& r);  // handle of an identifier's or keyword's text

  // Cpp+Conditionals.cpp
  TokRef conditional(const TokRef& directive, bool value);
  TokRef expression(const TokRef& directive);
  TokRef skipArm(const TokRef& directive, TokRef first);
  TokRef skipRestOfLine(const TokRef& directive);
  TokRef nextSkipToken();
  TokRef ifdefDirective(const TokRef& directive, bool ifndef);
  void inc_ifLevel();
  int ifLevel();
  void dec_ifLevel(const TokRef& closing);
  void pushIfndef(uint32_t name, const TokRef& directive);
  void popIfndef();
  void registerUndefinedControlMacros(const std::vector<Token>& tokens);
  TokRef nextExpandedToken(std::optional<TokRef>& pushback);

  // Cpp+Macros.cpp
  TokRef macro_define(const TokRef& nameTok);
  Macro* newMacro(uint32_t name);
  // The parameter count, or -1 after reporting err; variadic is set when
  // the last parameter is "..." (named __VA_ARGS__) or "name...".
  int parseFormals(TokenStream& s, Token*& tok, bool& variadic,
                   const std::function<void(const std::string&, unsigned)>& err);
  Token* parseReplacementList(TokenStream& s, Token* first, Macro& m, const Token* nameTok);
  void parseMacroFromText(Macro& m);
  TokRef parseDefinitionFromInput(Macro& m, const TokRef& nameTok);
  bool sameDefinition(const Macro& a, const Macro& b);
  void noteKeyword(const std::string& name);

  // Cpp+Expansion.cpp
  enum class Expansion { NotExpanded, Expanded };
  Expansion macro_expand(const TokRef& nameTok, Macro& m, TokenStream* stop, TokRef& first);
  std::unique_ptr<TokenBuffer> expandMacro2Buffer(const TokRef& nameTok, Macro& m, TokenStream* stop);
  std::unique_ptr<TokenBuffer> expand(const TokRef& nameTok, Macro& m, TokenStream* stop);
  std::unique_ptr<TokenBuffer> is_builtin(const TokRef& nameTok, Macro& m);
  std::unique_ptr<TokenBuffer> localizeBuffer(Macro& m, const Token& base);
  std::unique_ptr<TokenBuffer> expandTokens(TokenBuffer* buffer, Token* first, Token* end);
  void pushNewMacroSource(std::unique_ptr<TokenBuffer> buffer, Macro* m);
  TokRef nextMacroToken(TokenStream* stop);
  void popMacroSource();
  void stopExpansion();
  void clearUnreferencedGraves();
  void makeUnexpandable(const TokRef& r);
  bool isExpandable(const TokRef& r);
  void noticeCopyOfUnexpandable(const TokRef& from, const TokRef& to);
  void forgetMarks(const TokenBuffer* b) { marks_.erase(b); }
  unsigned textLength(const Token& t);

  // Cpp+Headers.cpp
  // next: "#include_next", searching the header list after the directory
  // the current file was found in.
  TokRef header(const TokRef& directive, bool import, bool next = false);
  Header* nextStream(const std::string& name, bool& skip);
  Header* usrStream(const std::string& name, bool import, bool& skip);
  Header* sysStream(const std::string& name, bool import, bool frameworks, bool& skip);
  Header* tryInclude(const std::string& path, const std::string& userName, bool import, bool& found, bool& skip);
  std::unique_ptr<TokenStream> getStream(Header& h);
  bool getUnixFileId(const std::string& path, UnixFileId& id);
  void endHeader(Header& h, TokenStream* stream);
  void enterHeaderMaps(Header& h);
  void outputHeaderDependency(Header& h);
  void add_gen(const Token& t);
  bool gen(const Token& t);
  Header* currentHeader();

  // Cpp+Precomp.cpp: finding, checking and using precompiled headers.
  static std::string precompFileName(const std::string& dir, const std::string& headerPath);
  std::unique_ptr<Precomp> findPrecomp(Header& h);
  std::unique_ptr<Precomp> tryPrecomp(const std::string& path, Header& h);
  void pushPrecomp(std::unique_ptr<Precomp> image, Header& h);
  void fill_headers(Precomp& image, Header& h);
  void fill_ifndefs(Precomp& image);
  Macro* macroFromPrecomps(uint32_t name, Macro* record);
  PrecompCheck& precompCheck();

  // collaborators
  std::unique_ptr<TokenStream> input_;
  std::ostream* diag_;
  std::shared_ptr<StringTable> strings_;
  std::string name_;

  // output
  std::unique_ptr<TokenBuffer> output_;
  std::unique_ptr<TokenBuffer> scratch_;
  Token base_{};  // where the current expansion ends
  Token* cursor_ = nullptr;
  size_t cursorHint_ = 0;
  bool ended_ = false;

  // input
  std::vector<Source> sources_;
  std::vector<Source> finished_;
  std::vector<Source> macroSources_;
  std::vector<Source> graveyard_;  // popped expansions whose tokens may still be referred to
  std::vector<std::unique_ptr<TokenBuffer>> bufferPool_;
  size_t expansionTokens_ = 0;     // produced by the expansion under way
  size_t expansionLimit_ = DefaultExpansionLimit;
  bool expansionStopped_ = false;  // the expansion under way went past the limit
  Token expansionStart_{};         // the name that began it
  std::optional<TokRef> pending_;
  std::deque<TokRef> pushedBack_;

  // macros
  MacroTable macros_;
  uint32_t zero_ = 0, one_ = 0;
  bool keywordDefined_ = false;
  std::vector<uint32_t> formals_;
  std::vector<std::unique_ptr<Macro>> retired_;  // replaced while being expanded
  uint32_t keywordHandles_[256] = {};
  std::unordered_map<uint32_t, uint8_t> gnuSpellings_;  // handle of "__inline__" -> inlineKey
  bool keepKeywordSpelling_ = false;
  bool tokensKept_ = true;
  uint32_t definedH_ = 0;
  std::unordered_map<const TokenBuffer*, std::unordered_set<uint32_t>> marks_;

  // headers
  std::unordered_map<uint32_t, Header*> headersByPath_;
  std::unordered_set<uint32_t> missingPaths_;  // paths a search found no file at
  // The names in each directory a search has looked in, read once, so
  // that a name a directory does not hold costs no system call.
  struct DirListing {
    bool known = false;  // false: unreadable, every name is asked about
    std::unordered_set<std::string> names;
  };
  std::unordered_map<std::string, DirListing> dirListings_;
  bool mayExist(const std::string& path);
  std::map<std::pair<ino_t, dev_t>, Header*> headersById_;
  std::vector<std::unique_ptr<Header>> allHeaders_;
  std::vector<std::string> sysPaths_, frameworkPaths_, precompPaths_;
  bool sysDefaultsAdded_ = false, frameworkDefaultsAdded_ = false;
  Header* mainHeader_ = nullptr;
  std::vector<std::shared_ptr<Precomp>> precomps_;
  std::unique_ptr<PrecompCheck> check_;

  // conditionals
  std::optional<Token> lastCond_;
  std::string lastCondFile_;
  int ifLevel_ = 0;
  std::unordered_set<uint32_t> ifdefsNotTaken_;
  std::unordered_map<uint32_t, std::shared_ptr<IfndefRecord>> ifndefsTaken_;

  // writing
  std::string arch_;
  std::ostream* depStream_ = nullptr;
  bool depAll_ = false;
  int depColumn_ = 0;
  int sysDepth_ = 0;
  bool archLineWritten_ = false;

  int nErrors_ = 0;
  bool traditional_ = false, pedantic_ = false, keepComment_ = false, disableLex_ = false, debug_ = false,
       assembler_ = false, noPrecompWarnings_ = false, verbosePrecompWarnings_ = false, dontUsePrecomps_ = false,
       precompiling_ = false, multipleArchFlags_ = false, useRel3compatHeaders_ = false;
};

}  // namespace kestrun
