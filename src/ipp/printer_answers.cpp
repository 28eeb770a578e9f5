// Answers mended before they go out.
#include "ipp/printer_answers.h"

#include <sys/statfs.h>

#include <algorithm>
#include <climits>
#include <string_view>
#include <vector>

namespace vantrel {

namespace {

// One group of an answer as it stands: its attributes may be dropped from Keep, and Added
// takes what is to follow them in the same group.
struct TGroup {
  // Zero is a separator's group tag, so the first named attribute after a reset differs from it
  // and opens a group.
  ipp_tag_t Tag = IPP_TAG_ZERO;
  // Borrowed pointers: the message they were read from owns the attributes and must outlive the
  // group.
  std::vector<ipp_attribute_t*> Keep;
  // Set only while EditGroups runs an edit; in the groups MendJobGroups merely examines it stays
  // null.
  ipp_t* Added = nullptr;
};

// Keep must hold named attributes only, since comparing with a null name is undefined; both loops
// that fill it leave separators out.
ipp_attribute_t* Find(const TGroup& group, std::string_view name) {
  for (ipp_attribute_t* attribute : group.Keep) {
    if (name == ippGetName(attribute)) {
      return attribute;
    }
  }
  return nullptr;
}

void Drop(TGroup& group, std::string_view name) {
  std::erase_if(group.Keep, [&](ipp_attribute_t* attribute) { return name == ippGetName(attribute); });
}

// libcups adds an attribute only at a message's end: the answer is written anew, group by
// group, each edited before it is written.
void EditGroups(ipp_t* answer, const std::function<void(TGroup&)>& edit) {
  // The full copy comes first because the answer is then emptied. The answer object itself stays,
  // so the caller's pointer remains good and the status code is kept.
  ipp_t* source = ippNew();
  ippCopyAttributes(source, answer, 0, nullptr, nullptr);
  while (ipp_attribute_t* first = ippFirstAttribute(answer)) {
    ippDeleteAttribute(answer, first);
  }
  TGroup group;
  const auto write = [&] {
    // Nothing is collected at the first tag change or right after a separator, so edit never sees
    // an empty group.
    if (group.Keep.empty()) {
      return;
    }
    group.Added = ippNew();
    edit(group);
    for (ipp_attribute_t* attribute : group.Keep) {
      ippCopyAttribute(answer, attribute, 0);
    }
    for (ipp_attribute_t* attribute = ippFirstAttribute(group.Added); attribute != nullptr;
         attribute = ippNextAttribute(group.Added)) {
      ippCopyAttribute(answer, attribute, 0);
    }
    ippDelete(group.Added);
    // This also puts Tag back to zero, so two job groups parted by a separator stay two although
    // their tags are equal.
    group = {};
  };
  for (ipp_attribute_t* attribute = ippFirstAttribute(source); attribute != nullptr;
       attribute = ippNextAttribute(source)) {
    if (ippGetName(attribute) == nullptr) {
      // The group collected so far has to be written before the separator that ends it, or the
      // separator would land in front of it.
      write();
      ippAddSeparator(answer);
      continue;
    }
    if (ippGetGroupTag(attribute) != group.Tag) {
      write();
      // Set only after write(), which hands the old tag to edit and then resets the group.
      group.Tag = ippGetGroupTag(attribute);
    }
    group.Keep.push_back(attribute);
  }
  // No tag change follows the last group, so it is written here, while source still owns what Keep
  // points to.
  write();
  ippDelete(source);
}

// The reason a job in the state has when nothing more is known.
const char* PlainReason(int state) {
  switch (state) {
    case IPP_JSTATE_PENDING:
      return "none";
    case IPP_JSTATE_HELD:
      return "job-hold-until-specified";
    case IPP_JSTATE_PROCESSING:
      return "job-printing";
    case IPP_JSTATE_STOPPED:
      return "job-stopped";
    case IPP_JSTATE_CANCELED:
      return "job-canceled-by-user";
    case IPP_JSTATE_ABORTED:
      return "aborted-by-system";
    // Completed is the one IPP job state not listed above; a number outside the defined states
    // ends here too.
    default:
      return "job-completed-successfully";
  }
}

}  // namespace

// Works in two passes: the first only reads and decides whether any group needs mending, the
// second rewrites the answer through EditGroups. That rewrite deletes the attributes the first
// pass points to, so each mend is worked out again on the copied group.
void MendJobGroups(ipp_t* answer, const std::function<std::string(int job_id)>& reason_of, int target_job) {
  // What one job group lacks, or holds that it should not.
  struct TMend {
    const char* Reasons = nullptr;  // job-state-reasons to add
    bool DropHold = false;
    std::string Message;  // a job-state-message in place of PAPPL's bare default
    bool Needed() const { return Reasons != nullptr || DropHold || !Message.empty(); }
  };
  std::vector<TGroup> groups;
  for (ipp_attribute_t* attribute = ippFirstAttribute(answer); attribute != nullptr;
       attribute = ippNextAttribute(answer)) {
    // Splits as EditGroups does. A separator adds a group with no attributes, in which Find
    // returns nullptr, so it asks for no mend.
    if (ippGetName(attribute) == nullptr || groups.empty() || ippGetGroupTag(attribute) != groups.back().Tag) {
      groups.push_back({ippGetGroupTag(attribute), {}, nullptr});
    }
    if (ippGetName(attribute) != nullptr) {
      groups.back().Keep.push_back(attribute);
    }
  }
  const int job_groups = static_cast<int>(std::count_if(
      groups.begin(), groups.end(), [](const TGroup& group) { return Find(group, "job-state") != nullptr; }));
  const auto mend_of = [&](const TGroup& group) {
    TMend mend;
    ipp_attribute_t* state_attribute = group.Tag == IPP_TAG_JOB ? Find(group, "job-state") : nullptr;
    if (state_attribute == nullptr) {
      return mend;
    }
    const int state = ippGetInteger(state_attribute, 0);
    if (Find(group, "job-state-reasons") == nullptr) {
      mend.Reasons = PlainReason(state);
    }
    // IPP numbers the ended states highest: canceled 7, aborted 8, completed 9. A held job (4)
    // returns here and keeps its job-hold-until, though it may still get its missing reasons.
    if (state < IPP_JSTATE_CANCELED) {
      return mend;
    }
    mend.DropHold = Find(group, "job-hold-until") != nullptr || Find(group, "job-hold-until-time") != nullptr;
    ipp_attribute_t* message = Find(group, "job-state-message");
    const char* text = message == nullptr ? nullptr : ippGetString(message, 0, nullptr);
    // PAPPL's own words for an end it was not told the reason of.
    if (message != nullptr && state != IPP_JSTATE_COMPLETED &&
        (text == nullptr || *text == '\0' || std::string_view(text) == "Job aborted." ||
         std::string_view(text) == "Job canceled.")) {
      ipp_attribute_t* id = Find(group, "job-id");
      // The group's own job-id wins. Without one, target_job can be meant only if the answer has a
      // single job group; with two or more the number is 0 and reason_of is not asked.
      const int job_id = id != nullptr ? ippGetInteger(id, 0) : job_groups == 1 ? target_job : 0;
      mend.Message = job_id > 0 ? reason_of(job_id) : std::string();
    }
    return mend;
  };
  // An answer that lacks nothing is left untouched and is spared the rewrite.
  if (std::none_of(groups.begin(), groups.end(), [&](const TGroup& group) { return mend_of(group).Needed(); })) {
    return;
  }
  EditGroups(answer, [&](TGroup& group) {
    // Taken before any Drop, because it reads the attributes that are dropped below.
    const TMend mend = mend_of(group);
    if (mend.Reasons != nullptr) {
      ippAddString(group.Added, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-state-reasons", nullptr, mend.Reasons);
    }
    if (mend.DropHold) {
      Drop(group, "job-hold-until");
      Drop(group, "job-hold-until-time");
    }
    if (!mend.Message.empty()) {
      Drop(group, "job-state-message");
      ippAddString(group.Added, IPP_TAG_JOB, IPP_TAG_TEXT, "job-state-message", nullptr, mend.Message.c_str());
    }
  });
}

void MendDocumentSizes(ipp_t* answer, int most_k_octets) {
  for (const char* name : {"pdf-k-octets-supported", "jpeg-k-octets-supported"}) {
    ipp_attribute_t* range = ippFindAttribute(answer, name, IPP_TAG_RANGE);
    if (range != nullptr) {
      // Changed in place, so no rewrite is needed; a range the answer does not hold is not added.
      ippSetRange(answer, &range, 0, 0, most_k_octets);
    }
  }
}

void CountUpTimeFromOne(ipp_t* answer) {
  ipp_attribute_t* up_time = ippFindAttribute(answer, "printer-up-time", IPP_TAG_INTEGER);
  if (up_time != nullptr && ippGetInteger(up_time, 0) < 1) {
    ippSetInteger(answer, &up_time, 0, 1);
  }
}

int SpoolKOctets(const std::string& spool_directory) {
  struct statfs spool {};
  // A file system that cannot be examined counts as unlimited rather than as 0.
  if (statfs(spool_directory.c_str(), &spool) != 0) {
    return INT_MAX;
  }
  // The whole size, not the free space. In double the product cannot overflow an int: 4096-byte
  // blocks, 26214400 of them, give 104857600 KiB, while 4 TiB gives 4294967296, which the next
  // line caps.
  const double k_octets = static_cast<double>(spool.f_bsize) * static_cast<double>(spool.f_blocks) / 1024;
  return k_octets > INT_MAX ? INT_MAX : static_cast<int>(k_octets);
}

void RewriteUriHost(ipp_t* answer, const std::string& from, const std::string& to) {
  const std::string old_authority = "://" + from + "/";
  const std::string new_authority = "://" + to + "/";
  for (ipp_attribute_t* attribute = ippFirstAttribute(answer); attribute != nullptr;
       attribute = ippNextAttribute(answer)) {
    const ipp_tag_t tag = ippGetValueTag(attribute);
    for (int i = 0; i < ippGetCount(attribute); ++i) {
      if (tag == IPP_TAG_BEGIN_COLLECTION) {
        // A collection is a message of its own, so the same walk edits it in place, however deeply
        // it is nested.
        RewriteUriHost(ippGetCollection(attribute, i), from, to);
        continue;
      }
      const char* value = tag == IPP_TAG_URI ? ippGetString(attribute, i, nullptr) : nullptr;
      std::string uri = value == nullptr ? std::string() : std::string(value);
      const std::size_t at = uri.find(old_authority);
      if (at == std::string::npos || uri.find("://") != at) {
        continue;
      }
      uri.replace(at, old_authority.size(), new_authority);
      ippSetString(answer, &attribute, i, uri.c_str());
    }
  }
}

void SetAnswerStatus(ipp_t* answer, ipp_status_t status, const std::string& message) {
  ippSetStatusCode(answer, status);
  EditGroups(answer, [&](TGroup& group) {
    if (group.Tag == IPP_TAG_OPERATION) {
      // Dropped first so that the group does not end up with two status-messages.
      Drop(group, "status-message");
      ippAddString(group.Added, IPP_TAG_OPERATION, IPP_TAG_TEXT, "status-message", nullptr, message.c_str());
    }
  });
}

}  // namespace vantrel
