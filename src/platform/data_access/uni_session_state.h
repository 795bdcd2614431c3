#pragma once
// What the session layer knows of the open session, as the server last reported it, handed up as
// a plain value: statements are built and quoted by it, posts decide their transaction by it.
// The connection fills it from every reply; nothing above the session changes it.

#include "uni_text_encoding.h"

// How the server reads quotes in this session, from its sql_mode as the server reports it (the
// reports, and a read-back after statements that could hide a change). Not from the replies'
// status flag: that stays set after a procedure that set NO_BACKSLASH_ESCAPES for its own run.
struct TQuoting_modes {
  bool No_backslash_escapes = false;  // sql_mode NO_BACKSLASH_ESCAPES: a backslash is plain
  bool Ansi_quotes = false;           // sql_mode ANSI_QUOTES: "..." names an identifier
};

struct TSession_state {
  TText_encoding Client_encoding;  // statements are built in it
  TQuoting_modes Quoting;
  bool In_transaction = false;    // the last reply's status: a transaction is open
  bool Autocommit = true;         // the last reply's status: autocommit is on
  bool Transaction_lost = false;  // until the caller's COMMIT or ROLLBACK
};
