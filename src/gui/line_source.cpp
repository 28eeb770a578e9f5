// A stretch of a line source's text, read line by line and of each line only what it needs;
// the decoding all views share.
#include "gui/line_source.h"

#include <algorithm>

#include "gui/view_text.h"

namespace vantrel {

QString ViewText(std::string_view bytes) {
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  text.resize(static_cast<qsizetype>(DecodeText(bytes, reinterpret_cast<char16_t*>(text.data()))));
  return text;
}

QString TLineSource::TextBetween(qsizetype from, qsizetype to) const {
  from = std::max(from, qsizetype{0});
  to = std::min(to, CharacterCount());
  QString text;
  if (from >= to) {
    return text;
  }
  text.reserve(to - from);
  int line = LineAtOffset(from);
  for (qsizetype start = LineOffset(line); start < to && line < LineCount(); ++line) {
    const qsizetype length = LineLength(line);
    const qsizetype begin = std::max(from - start, qsizetype{0});
    if (begin < length) {
      text += LineText(line, begin, std::min(to - start, length) - begin);
    }
    // The line end, or what of it lies within the stretch.
    for (qsizetype at = std::max(begin, length); at < length + 2 && start + at < to; ++at) {
      text += at == length ? u'\r' : u'\n';
    }
    start += length + 2;
  }
  return text;
}

}  // namespace vantrel
