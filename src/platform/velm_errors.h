#pragma once
// The system's own errors: one root class carrying the message text, and the kinds the
// application tells apart (contract failures, missing resources, pictures, databases).

#include <QByteArray>
#include <QString>
#include <exception>

class EVelmError : public std::exception {
 public:
  explicit EVelmError(QString message);

  const QString& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString message_;
  QByteArray utf8_;
};

// A failed contract check; the text ends in " (file, line N)".
class EAssertionFailed : public EVelmError {
 public:
  using EVelmError::EVelmError;
};

// A resource type or name that the opened library does not hold.
class EResNotFound : public EVelmError {
 public:
  using EVelmError::EVelmError;
};

// Picture data that cannot be decoded.
class EInvalidGraphic : public EVelmError {
 public:
  using EVelmError::EVelmError;
};

// Ends the caller's operation quietly: the application's default error handler shows nothing
// for it. Raised where the user (or a handler on the user's behalf) chose to abort.
class EAbort : public EVelmError {
 public:
  using EVelmError::EVelmError;
};

// Anything the database client or server reports.
class EDatabaseError : public EVelmError {
 public:
  using EVelmError::EVelmError;
};
