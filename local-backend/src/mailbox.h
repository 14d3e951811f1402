// The local stand-in for outgoing e-mail: every mail becomes one JSON file in a folder, and the
// log names the file.
#pragma once

#include <mutex>
#include <string>

namespace qb {

struct Mail {
  std::string kind;        // "signup" (address confirmation) or "recovery" (password reset)
  std::string to;
  std::string subject;
  std::string link;        // the action link the mail carries
  std::string redirectTo;  // where the link leads after it is used
  std::string text;
};

class Mailbox {
 public:
  explicit Mailbox(std::string folder) : folder_(std::move(folder)) {}
  // Writes the mail (readable by its owner only: the link is a credential); returns its path.
  std::string deliver(const Mail& mail);

 private:
  std::string folder_;
  std::mutex mutex_;
  unsigned long sequence_ = 0;
};

}  // namespace qb
