/*
 * Keeps two name sets, each created on its first insertion, so a lookup before that is false
 * without reading the token. Tokens are compared by spelling through the parser, and without one
 * every token reads as an empty string, so setParser must come before names are added.
 */
#include "kestrun/ObjcActions.h"

#include "kestrun/ObjcParse.h"

namespace kestrun {

std::string ObjcActions::text(const Token* t) const { return parser_ && t ? parser_->text(t) : std::string(); }

bool ObjcActions::is_typedefName(const Token* t) { return typedefNames_ && typedefNames_->count(text(t)) != 0; }

bool ObjcActions::is_className(const Token* t) { return classNames_ && classNames_->count(text(t)) != 0; }

void ObjcActions::addTypedefName(const Token* t) {
  if (!typedefNames_) {
    typedefNames_ = std::make_unique<std::unordered_set<std::string>>();
    typedefNames_->reserve(32);
  }
  typedefNames_->insert(text(t));
}

void ObjcActions::addClassName(const Token* t) {
  if (!classNames_) {
    classNames_ = std::make_unique<std::unordered_set<std::string>>();
    classNames_->reserve(32);
  }
  classNames_->insert(text(t));
}

}  // namespace kestrun
