// A file path kept in a buffer of fixed size. The code that optconf links
// allocates nothing through operator new (see docs/design.md: the program
// does not load the C++ runtime library), so the paths of common/ live in
// buffers like this one: a path that does not fit PATH_MAX could not be
// opened anyway.
#ifndef KX_COMMON_PATH_BUFFER_H_
#define KX_COMMON_PATH_BUFFER_H_

#include <climits>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>

// Size bytes of room, the end of the text included.
template <size_t Size>
class PathBuffer {
 public:
  static_assert(Size > 0);
  // The longest path the buffer holds.
  static constexpr size_t kMaxLength = Size - 1;

  PathBuffer() { text_[0] = '\0'; }

  // Makes the path the parts one after the other. Returns false, with the
  // path left empty, when they do not fit.
  bool Assign(std::initializer_list<std::string_view> parts) {
    size_ = 0;
    text_[0] = '\0';
    for (std::string_view part : parts) {
      if (!Append(part)) {
        size_ = 0;
        text_[0] = '\0';
        return false;
      }
    }
    return true;
  }

  // Appends part; returns false, changing nothing, when it does not fit.
  bool Append(std::string_view part) {
    if (part.size() > kMaxLength - size_) return false;
    memcpy(text_ + size_, part.data(), part.size());
    size_ += part.size();
    text_[size_] = '\0';
    return true;
  }

  // Makes the path the first kMaxLength bytes of text when it is longer.
  void AssignCut(std::string_view text) {
    size_ = text.size() < kMaxLength ? text.size() : kMaxLength;
    memcpy(text_, text.data(), size_);
    text_[size_] = '\0';
  }

  const char* c_str() const { return text_; }
  std::string_view view() const { return {text_, size_}; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The text, for a call that rewrites its characters in place (the
  // template of mkostemp); its length stays the same.
  char* data() { return text_; }

 private:
  size_t size_ = 0;
  char text_[Size];
};

// The count bytes of text from from on (fewer at its end), cut by hand:
// string_view::substr() would throw out_of_range from the C++ runtime
// library, which optconf does not load.
constexpr std::string_view Slice(std::string_view text, size_t from,
                                 size_t count = std::string_view::npos) {
  if (from > text.size()) from = text.size();
  if (count > text.size() - from) count = text.size() - from;
  return {text.data() + from, count};
}

// A path of at most PATH_MAX - 1 bytes, the longest the system opens.
using PathText = PathBuffer<PATH_MAX>;

#endif  // KX_COMMON_PATH_BUFFER_H_
