#pragma once

#include <stdexcept>
#include <string>

namespace otterterm {

// The one error type of failing operations; its text is written for the user and is shown after a
// screen's prefix ("Failed to save host: ...").
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An insert that lacks a required column; nothing was written.
class ValidationError : public Error {
public:
    using Error::Error;
};

// Input that is not in the expected format; its text is shown unchanged.
class FormatError : public Error {
public:
    using Error::Error;
};

// A cipher's tag did not match: the wrong key, or altered data.
class AuthenticationError : public Error {
public:
    using Error::Error;
};

// The user cancelled a flow (a dialog was dismissed); never shown as a message.
class AbortedError : public Error {
public:
    using Error::Error;
};

} // namespace otterterm
