// What a failed operation leaves its caller: the file, the system's reason
// and the text-table entry shown for it. A plain value, cheap to copy; the
// caller that ends the run reads the failure from it.
#pragma once
#include <string>
#include <utility>

namespace host {

class Status {
 public:
  // Not a report: no text-table entry goes with the failure.
  static constexpr int kNoEntry = -1;

  Status() = default;  // ok
  // A failure with the system error number err (0 when the system gave none).
  static Status failed(int err, std::string path = {}, int entry = kNoEntry) {
    return Status(err, std::move(path), entry);
  }
  // A failure with the system error number the last failed call left.
  static Status from_errno(std::string path = {}, int entry = kNoEntry);
  // A failure with err, or with the number the last failed call left when
  // err is 0 (an operation that kept none of its own).
  static Status from_error(int err, std::string path = {}, int entry = kNoEntry) {
    return err != 0 ? failed(err, std::move(path), entry) : from_errno(std::move(path), entry);
  }

  [[nodiscard]] bool ok() const { return !failed_; }
  int error() const { return error_; }
  const std::string& path() const { return path_; }
  int entry() const { return entry_; }
  bool has_entry() const { return entry_ != kNoEntry; }

  // The same failure, with the path as it is to be shown.
  Status with_path(std::string path) const { return Status(error_, std::move(path), entry_); }
  Status with_entry(int entry) const { return Status(error_, path_, entry); }

  // "path: reason", or "reason" when no path goes with it, the reason being
  // the system's standard text; "" when ok.
  std::string message() const;

 private:
  Status(int err, std::string path, int entry) : failed_(true), error_(err), path_(std::move(path)), entry_(entry) {}

  bool failed_ = false;
  int error_ = 0;
  std::string path_;
  int entry_ = kNoEntry;
};

}  // namespace host
