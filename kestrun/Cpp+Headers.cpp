// Header search and inclusion of the engine: "#include" and "#import",
// the search lists, one record per header file, include guards and the
// dependency list.
#include "kestrun/Cpp.h"

#include "kestrun/Precomp.h"
#include "kestrun/TokenPrinter.h"

#include <dirent.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace kestrun {

namespace {
// The order is the search order: sysStream takes the first directory that holds the header.
const char* const DefaultHeaderDirs[] = {
    "/ZarvoLibrary/Frameworks/System.framework/PrivateHeaders",
    "/ZarvoLibrary/Frameworks/System.framework/Headers",
    "/ZarvoLibrary/Frameworks/System.framework/Headers/ansi",
    "/ZarvoLibrary/Frameworks/System.framework/Headers/bsd",
    "/ZarvoDeveloper/Headers/g++",
    "/ZarvoDeveloper/Headers",
    "/ZarvoDeveloper/Headers/ansi",
    "/ZarvoDeveloper/Headers/bsd",
    "/LocalDeveloper/Headers",
};

// The prefix is put before each default directory, so "/x" turns "/LocalLibrary/Frameworks" into
// "/x/LocalLibrary/Frameworks". An unset or empty variable leaves the paths as they are.
std::string rootPrefix() {
  const char* root = std::getenv("ZARVO_ROOT");
  return root && *root ? root : "";
}
}  // namespace

// Gives the plain list, without the root prefix that addSysPathDefaults puts in front.
std::vector<std::string> Cpp::builtinSystemHeaderPaths() {
  return std::vector<std::string>(std::begin(DefaultHeaderDirs), std::end(DefaultHeaderDirs));
}

// Appends, so directories already on the list are searched before the defaults. The flag keeps a
// second call from adding them twice.
void Cpp::addSysPathDefaults() {
  if (sysDefaultsAdded_) return;
  sysDefaultsAdded_ = true;
  const std::string prefix = rootPrefix();
  for (const char* d : DefaultHeaderDirs) sysPaths_.push_back(prefix + d);
}

void Cpp::addFrameworkPathDefaults() {
  if (frameworkDefaultsAdded_) return;
  frameworkDefaultsAdded_ = true;
  const std::string prefix = rootPrefix();
  for (const char* d : {"/LocalLibrary/Frameworks", "/ZarvoLibrary/Frameworks"}) frameworkPaths_.push_back(prefix + d);
}

// A cheap filter before stat: false means the path is known to be missing, true means that stat
// must decide. Each directory is read once and remembered, so a header created there afterwards
// goes unnoticed.
bool Cpp::mayExist(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;
  const std::string base = path.substr(slash + 1);
  // Names like these say nothing about an entry in the listing, so they are left to stat.
  if (base.empty() || base == "." || base == "..") return true;
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  auto it = dirListings_.find(dir);
  if (it == dirListings_.end()) {
    // If opendir fails for some other reason, such as no permission to list, known is not set: a
    // file in such a directory may still be reachable by its full path.
    DirListing listing;
    if (DIR* d = ::opendir(dir.c_str())) {
      listing.known = true;
      while (const dirent* e = ::readdir(d)) listing.names.insert(e->d_name);
      ::closedir(d);
    } else if (errno == ENOENT || errno == ENOTDIR) {
      listing.known = true;  // no such directory: it holds nothing
    }
    it = dirListings_.emplace(dir, std::move(listing)).first;
  }
  return !it->second.known || it->second.names.count(base) > 0;
}

// The inode and device together identify a file whatever path led to it; stat follows links, so a
// link and its target give the same pair. Directories count as not found.
bool Cpp::getUnixFileId(const std::string& path, UnixFileId& id) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  id.mtime = st.st_mtime;
  id.inode = st.st_ino;
  id.device = st.st_dev;
  return true;
}

// The maps hold plain pointers; the records themselves are owned by allHeaders_.
void Cpp::enterHeaderMaps(Header& h) {
  headersByPath_[h.path] = &h;
  headersById_[{h.fileId.inode, h.fileId.device}] = &h;
}

// Looks a path up in two steps, first by its spelling and then by the identity of the file, and
// makes a new record if both fail. With found set, skip tells the caller that the header need not
// be read again.
Header* Cpp::tryInclude(const std::string& path, const std::string& userName, bool import, bool& found, bool& skip) {
  found = false;
  skip = false;
  const uint32_t p = intern(path);
  auto known = headersByPath_.find(p);
  if (known != headersByPath_.end()) {
    Header* h = known->second;
    found = true;
    // One #import is enough to keep a header from being read again by #import, even if it first
    // came in by #include.
    if (import) {
      h->import = true;
      // While the guard macro is defined, the whole text would be left out anyway. If it has been
      // undefined since, the header is read again.
      skip = true;
    } else if (h->guard && find_macro(*h->guard)) {
      skip = true;
    }
    return h;
  }
  // A search goes through the same directories for every header: a path
  // found missing once is not asked about again.
  if (missingPaths_.count(p)) return nullptr;
  UnixFileId id;
  if (!mayExist(path) || !getUnixFileId(path, id)) {
    missingPaths_.insert(p);
    return nullptr;
  }
  found = true;
  // The same file under another path, for instance through a link, shares one record, so import
  // and guard hold for both spellings.
  auto same = headersById_.find({id.inode, id.device});
  if (same != headersById_.end()) {
    Header* h = same->second;
    if (import) {
      h->import = true;
      skip = true;
    } else if (h->guard && find_macro(*h->guard)) {
      skip = true;
    }
    return h;
  }
  auto h = std::make_unique<Header>();
  h->path = p;
  h->userPath = intern(userName);
  h->fileId = id;
  h->import = import;
  Header* raw = h.get();
  allHeaders_.push_back(std::move(h));
  // An imported header is entered before it is read, so that an #import of itself from within is
  // skipped. An included one is entered by endHeader, once its guard can be known.
  if (import) enterHeaderMaps(*raw);
  return raw;
}

// An absolute name is tried as it stands and nowhere else. Otherwise the frameworks come first, if
// asked for, then the system directories in order.
Header* Cpp::sysStream(const std::string& name, bool import, bool frameworks, bool& skip) {
  bool found = false;
  auto attempt = [&](const std::string& path) -> Header* {
    Header* h = tryInclude(path, name, import, found, skip);
    // The mark is set only on a header about to be read; a skipped one keeps what it had.
    if (found && h && !skip) h->sys = true;
    return found ? h : nullptr;
  };
  if (!name.empty() && name[0] == '/') return attempt(name);
  const size_t slash = name.find('/');
  if (frameworks && slash != std::string::npos) {
    // "A/b.h" is looked for as A.framework/PrivateHeaders/b.h and then A.framework/Headers/b.h in
    // each framework directory. If that fails, the full name is still tried in the system
    // directories.
    const std::string framework = name.substr(0, slash), rest = name.substr(slash + 1);
    for (const std::string& dir : frameworkPaths_)
      for (const char* sub : {"PrivateHeaders", "Headers"})
        if (Header* h = attempt(dir + "/" + framework + ".framework/" + sub + "/" + rest)) return h;
  }
  for (const std::string& dir : sysPaths_)
    if (Header* h = attempt(dir + "/" + name)) return h;
  return nullptr;
}

// A quoted name is searched beside the source that includes it, then in the system directories but
// not in the frameworks.
Header* Cpp::usrStream(const std::string& name, bool import, bool& skip) {
  bool found = false;
  if (!name.empty() && name[0] == '/') return tryInclude(name, name, import, found, skip);
  std::string includer;
  for (auto it = sources_.rbegin(); it != sources_.rend(); ++it) {
    includer = sourceName(it->stream);
    break;
  }
  const size_t slash = includer.rfind('/');
  // From "src/a.c" the name "b.h" gives "src/b.h"; an includer without a slash leaves the name
  // unchanged.
  const std::string path = slash == std::string::npos ? name : includer.substr(0, slash) + "/" + name;
  if (Header* h = tryInclude(path, name, import, found, skip); found) return h;
  Header* h = sysStream(name, import, false, skip);
  // sysStream has just marked the header as a system one. The quoted form takes that back, which
  // matters for sysDepth_ and the dependency list.
  if (h && !skip) h->sys = false;
  return h;
}

// A precompiled image is preferred to the text. Both successful ways out raise sysDepth_ for a
// system header, and endHeader lowers it again; a failed open leaves the count alone.
std::unique_ptr<TokenStream> Cpp::getStream(Header& h) {
  if (std::unique_ptr<Precomp> image = findPrecomp(h)) {
    if (h.sys) ++sysDepth_;
    return image;
  }
  ZRNamedStream file = ZRNamedStream::fromPath(text(h.path));
  if (!file.ok()) return nullptr;
  int language = 0;
  // The header is read in the language of the lexer that includes it. The type check must come
  // before the cast, as other kinds of stream can be on the stack.
  if (!sources_.empty() && sources_.back().stream->mytype() == LexStream)
    language = static_cast<Lex*>(sources_.back().stream)->lang();
  auto lex = std::make_unique<Lex>(std::move(file), diag_, strings_, language);
  // A new lexer knows nothing of the engine's modes, so they are handed to each one before its
  // first token is read.
  lex->setKeepComment(traditional_ || keepComment_);
  lex->setKeywordSpellingKept(true);
  lex->setAssembler(assembler_);
  lex->setPedantic(pedantic_);
  lex->setTokensKept(tokensKept_);
  if (h.sys) ++sysDepth_;
  return lex;
}

// With the directories /a and /b, a search from /a/x.h starts at /b. This lets a header wrap
// another of the same name without finding itself.
Header* Cpp::nextStream(const std::string& name, bool& skip) {
  // The file being read: the innermost file source.
  std::string current;
  for (auto it = sources_.rbegin(); it != sources_.rend(); ++it)
    if (!it->isMacro) {
      current = it->header ? text(it->header->path) : sourceName(it->stream);
      break;
    }
  // Search after the directory it came from; from the start for a file
  // that came from none (the main file, or one found beside its includer).
  size_t from = 0;
  for (size_t i = 0; i < sysPaths_.size(); ++i) {
    const std::string& dir = sysPaths_[i];
    // The slash test keeps /a/inc from matching /a/include/x.h, and the size test asks for at
    // least one character after the slash.
    if (current.size() > dir.size() + 1 && current.compare(0, dir.size(), dir) == 0 && current[dir.size()] == '/') {
      from = i + 1;
      break;
    }
  }
  bool found = false;
  for (size_t i = from; i < sysPaths_.size(); ++i) {
    Header* h = tryInclude(sysPaths_[i] + "/" + name, name, false, found, skip);
    if (found) {
      if (h && !skip) h->sys = true;
      return h;
    }
  }
  return nullptr;
}

// Reads the name in one of three forms, finds the header and pushes its stream. The return value
// is empty on each path: the tokens of the header arrive later, through the pushed source.
TokRef Cpp::header(const TokRef& directive, bool import, bool next) {
  const unsigned dirLine = directive.tok->line();
  TokRef n = getInput();
  std::string name;
  bool angle = false;
  auto fail = [&](const std::string& msg) {
    error(directive, msg);
    return TokRef{};
  };
  if (n.type() == stringConstant && n.tok->line() == dirLine) {
    name = tokenText(n.tok);
  } else if (n.type() == lessThanOp && n.tok->line() == dirLine) {
    angle = true;
    // The lexer is switched only if the tokens come straight from it, not from a macro or another
    // kind of stream.
    Lex* lex = sources_.empty() || !macroSources_.empty() || sources_.back().stream->mytype() != LexStream
                   ? nullptr
                   : static_cast<Lex*>(sources_.back().stream);
    const bool oldComments = lex ? lex->disableComment() : false;
    const bool oldAssembler = lex ? lex->assembler() : false;
    if (lex) {
      lex->setDisableComment(true);
      lex->setAssembler(true);
    }
    bool ok = false;
    for (;;) {
      TokRef t = getInput();
      if (t.type() == eos) {
        error(directive, "unexpected end of stream");
        // The end of the stream is kept for the next reader, which would otherwise miss it.
        pending_ = t;
        break;
      }
      if (t.tok->line() != dirLine) {
        error(directive, "invalid #import directive, missing closing '>'");
        // This token belongs to the following line and must be processed there.
        ungetInput(t);
        break;
      }
      if (t.type() == greaterThanOp) {
        ok = true;
        break;
      }
      TokenPrinter::append(*t.tok, tokenText(t.tok), t.tok->line(), name);
    }
    // Reached after success and error alike, so the lexer gets its old modes back before any
    // return.
    if (lex) {
      lex->setDisableComment(oldComments);
      lex->setAssembler(oldAssembler);
    }
    if (!ok) return {};
  } else if (n.type() == identifier && n.tok->line() == dirLine) {
    // The name comes from a macro. Its first token has already been read and is handed back
    // through local, so that it gets expanded like the rest.
    std::optional<TokRef> local = n;
    TokRef t = nextExpandedToken(local);
    if (t.type() == stringConstant && t.tok->line() == dirLine) {
      name = tokenText(t.tok);
      for (;;) {
        TokRef u = nextExpandedToken(local);
        if (u.type() == eos || u.tok->line() != dirLine) {
          if (u.type() == eos)
            pending_ = u;
          else
            ungetInput(u);
          break;
        }
        if (u.type() == fileStart || u.type() == fileEnd || u.type() == fileLine || u.type() == line) continue;
        if (u.type() != stringConstant) return fail("illegal file name '" + name + " " + tokenText(u.tok) + "'");
        // Adjacent strings form one name: "sys/" "a.h" gives sys/a.h.
        name += tokenText(u.tok);
      }
    } else if (t.type() == lessThanOp && t.tok->line() == dirLine) {
      angle = true;
      for (;;) {
        TokRef u = nextExpandedToken(local);
        if (u.type() == eos) {
          error(directive, "unexpected end of stream");
          pending_ = u;
          return {};
        }
        if (u.type() == greaterThanOp) break;
        TokenPrinter::append(*u.tok, tokenText(u.tok), u.tok->line(), name);
      }
    } else {
      if (t.type() != eos && t.tok->line() != dirLine) ungetInput(t);
      return fail("illegal file name '" + std::string(t.type() == eos ? "" : tokenText(t.tok)) + "'");
    }
  } else {
    if (n.type() == eos)
      pending_ = n;
    else if (n.tok->line() != dirLine)
      ungetInput(n);
    return fail("illegal file name '" + std::string(n.type() == eos ? "" : tokenText(n.tok)) + "'");
  }

  bool skip = false;
  // The search after the current directory takes precedence over the form of the quotes, which
  // then makes no difference.
  Header* h = next    ? nextStream(name, skip)
              : angle ? sysStream(name, import, true, skip)
                      : usrStream(name, import, skip);
  if (!h) return fail("header file '" + name + "' not found");
  if (skip) {
    // Nothing is pushed, so reading goes on after the directive.
    return {};
  }
  // The depth of open files bounds the nesting, so that a header that
  // includes itself without a guard cannot recurse without end.
  int fileDepth = 0;
  // Macro sources are left out of the count, as they are no open files.
  for (const Source& s : sources_)
    if (!s.isMacro) ++fileDepth;
  if (fileDepth > MaxNesting) {
    error(directive, std::string("inclusion of ") + text(h->path) + " nested too deep");
    return {};
  }
  std::unique_ptr<TokenStream> stream = getStream(*h);
  // Must follow getStream, which has already counted a system header in sysDepth_.
  outputHeaderDependency(*h);
  if (!stream) return fail(std::string("could not use (or open) '") + text(h->path) + "'");
  // Level 0 means not set yet. The first inclusion decides: a header included from a source
  // without a record gets 0 + 1 = 1, one included from there gets 2.
  if (h->level == 0) {
    int includerLevel = 0;
    for (auto it = sources_.rbegin(); it != sources_.rend(); ++it)
      if (it->header && !it->isMacro) {
        includerLevel = it->header->level;
        break;
      }
    h->level = int16_t(includerLevel + 1);
  }
  if (stream->mytype() == Precomp::PrecompStream) {
    // release gives up ownership under the base type, and the new pointer takes it over at once
    // under the type pushPrecomp needs.
    std::unique_ptr<Precomp> image(static_cast<Precomp*>(stream.release()));
    pushPrecomp(std::move(image), *h);
  } else {
    pushTokenStream(std::move(stream), h);
  }
  return {};
}

// Called when a header has been read to its end. It settles the guard before entering the record
// in the maps, where tryInclude will use it to skip the next reading.
void Cpp::endHeader(Header& h, TokenStream* stream) {
  if (!h.guard && h.guardClauseEnd && stream->mytype() == LexStream) {
    // The guard idiom: the whole text is one #ifndef clause.
    TokenBuffer* b = static_cast<Lex*>(stream)->tokenBuffer();
    Token* last = b->lastToken();
    while (last && last->type() == eos) last = last == b->firstToken() ? nullptr : b->prevToken(last);
    Token* beforeLast = last && last != b->firstToken() ? b->prevToken(last) : nullptr;
    // The clause must reach the end of the text. One more token is allowed on its last line, as in
    // "#endif NAME"; anything beyond that could have an effect of its own and rules out the guard.
    const bool atEnd = last == h.guardClauseEnd ||
                       (beforeLast == h.guardClauseEnd && beforeLast && beforeLast->line() == last->line());
    Token* first = b->firstToken();
    while (first && first->type() == line) first = b->nextToken(first);
    Token* name = first ? b->nextToken(first) : nullptr;
    // The text must also begin with the #ifndef, or tokens ahead of it would be lost when the
    // header is skipped.
    if (atEnd && first && first->type() == CPPifndef && name && name->type() == identifier) h.guard = name->value;
  }
  if (h.sys && sysDepth_ > 0) --sysDepth_;
  if (!h.import) enterHeaderMaps(h);
  // Set by the first reading that leaves output behind; later readings do not change it.
  if (!h.endToken)
    if (Token* last = output_->lastToken()) {
      h.endToken = *last;
      h.endOffset = output_->token2offset(last);
    }
}

// The column is how far the caller has already written on the current line, so that the first
// break comes at the right place. A null stream turns the list off.
void Cpp::write_dependencies(std::ostream* out, bool allHeaders, int column) {
  depStream_ = out;
  depAll_ = allHeaders;
  depColumn_ = column;
}

void Cpp::outputHeaderDependency(Header& h) {
  if (!depStream_ || h.dependencyWritten) return;
  // Unless all headers are wanted, system headers are left out, and so is whatever is read while a
  // system header is open.
  if (!depAll_ && (h.sys || sysDepth_ > 0)) return;
  h.dependencyWritten = true;
  const std::string path = text(h.path);
  // At column 70 a path of 10 characters would reach 80, so the line is continued and the path
  // starts at column 3; with its blank the column is then 14. A path too long for a line is
  // written whole.
  if (depColumn_ + int(path.size()) > 75) {
    *depStream_ << "\\\n  ";
    depColumn_ = 3;
  }
  *depStream_ << path << ' ';
  depColumn_ += int(path.size()) + 1;
}

// Tokens are kept per header. If there is no current header, the token is dropped and gen answers
// false.
void Cpp::add_gen(const Token& t) {
  if (Header* h = currentHeader()) h->gens.push_back(t);
}

// Compares the values only, so the type and position of the token do not matter.
bool Cpp::gen(const Token& t) {
  if (Header* h = currentHeader())
    for (const Token& g : h->gens)
      if (g.value == t.value) return true;
  return false;
}

}  // namespace kestrun
