// The protocols of the index server and its clients, and the name the
// server registers in the user's name directory.
#pragma once

#include "plinthar/HVProtocol.h"

inline constexpr const char* QvServerName = "Toolvane Project Server";

// What the server vends and what its project, source, scope, query,
// iterator and sort-order objects answer.
const HVProtocol& QvServerProtocol();
const HVProtocol& QvProjectProtocol();
const HVProtocol& QvSourceProtocol();
const HVProtocol& QvScopeProtocol();
const HVProtocol& QvSymbolQueryProtocol();
const HVProtocol& QvIteratorProtocol();
const HVProtocol& QvSortOrderProtocol();
// What a client vends: its delegate (progress and death) and the handlers
// of asynchronous queries. Every call into them is one-way.
const HVProtocol& QvServerDelegateProtocol();
const HVProtocol& QvRequestHandlerProtocol();
