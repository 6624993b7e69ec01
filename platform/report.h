// The lines the program says on standard error and the text it writes on
// standard output.
#pragma once

#include <string>

namespace platform {

// "Error N: its text", as the program reports an error.
std::string ErrorMessage(int number);

// One line on standard error: "kavelin: " and the message.
void Warn(const std::string& message);

// Text on standard output, and a line on standard error as it is. Through the C
// streams: a process that uses no C++ stream starts without setting them up.
void Say(const std::string& text);
void SayError(const std::string& line);

}  // namespace platform
