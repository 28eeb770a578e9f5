// The data view's lines: a data store as far as its extent reached when the view last took
// it. Lengths and offsets come from the store's index, which counts the characters the bytes
// decode to (view_text.h); only the lines asked for are read and decoded, and of a long line
// only the stretch from the checkpoint before the columns asked for.
#pragma once

#include <memory>
#include <vector>

#include "gui/data_store.h"
#include "gui/line_source.h"

namespace vantrel {

class TStoreLines : public TLineSource {
 public:
  // Takes what the store holds now.
  explicit TStoreLines(std::shared_ptr<TDataStore> store);
  ~TStoreLines() override;
  TStoreLines(const TStoreLines&) = delete;
  TStoreLines& operator=(const TStoreLines&) = delete;

  const TDataStore* Store() const { return FStore.get(); }
  // Takes what the store holds now; false when it has not grown.
  bool Grow();

  int LineCount() const override;
  qsizetype LineLength(int index) const override;
  QString LineText(int index, qsizetype from, qsizetype count) const override;
  std::string Line(int index) const override;
  qsizetype LineOffset(int index) const override;
  int LineAtOffset(qsizetype offset) const override;
  qsizetype CharacterCount() const override { return static_cast<qsizetype>(FExtent.TextLength()); }
  qsizetype AppendOffset() const override;
  qsizetype SettledCount() const override;
  qsizetype LongestLine() const override { return static_cast<qsizetype>(FExtent.Longest); }
  void WriteText(const std::function<void(std::string_view)>& write) const override;
  std::shared_ptr<const TLineSource> Frozen() const override;

 private:
  // A frozen copy, which pins the store.
  TStoreLines(std::shared_ptr<TDataStore> store, const TDataStore::TExtent& extent);
  const TDataStore::TLineSpan& Span(int index) const;
  const TDataStore::TLineRun& Remember(TDataStore::TLineRun run) const;

  std::shared_ptr<TDataStore> FStore;
  TDataStore::TExtent FExtent;
  bool FPinned = false;
  // The runs looked up last, newest first: painting and screen readers ask about the same
  // few lines again and again.
  mutable std::vector<TDataStore::TLineRun> FRuns;
};

}  // namespace vantrel
