// Answers mended before they go out, where PAPPL 1.3 leaves them short of what they must say.
#pragma once

#include <cups/cups.h>

#include <functional>
#include <string>

namespace vantrel {

// Every job in the answer carries job-state-reasons (PAPPL leaves them out when the only
// reason it keeps is one it cannot spell, job-hold-until-specified, also on a job that has
// ended); an ended job carries no job-hold-until left over from a hold. reason_of gives the
// program's reason for an ended job by its number (empty for none); it becomes the
// job-state-message of an aborted or cancelled job in place of PAPPL's bare default.
// target_job names the job of a job group without job-id (the request's; 0 for none).
void MendJobGroups(ipp_t* answer, const std::function<std::string(int job_id)>& reason_of, int target_job);

// The answer's status, with its status-message in the operation group.
void SetAnswerStatus(ipp_t* answer, ipp_status_t status, const std::string& message);

// pdf-k-octets-supported and jpeg-k-octets-supported as job-k-octets-supported: PAPPL 1.3 makes
// them before it knows that and answers 0-0.
void MendDocumentSizes(ipp_t* answer, int most_k_octets);

// What PAPPL answers for job-k-octets-supported: the spool's file system in KiB, at most
// INT_MAX.
int SpoolKOctets(const std::string& spool_directory);

// printer-up-time at 1 at least: PAPPL counts it from 0, which IPP does not allow (1:MAX), so a
// client asking within the printer's first second would find it out of range.
void CountUpTimeFromOne(ipp_t* answer);

// The URIs in the answer (at any depth) name the host as from, "HOST:PORT"; they name it as to
// instead.
void RewriteUriHost(ipp_t* answer, const std::string& from, const std::string& to);

}  // namespace vantrel
