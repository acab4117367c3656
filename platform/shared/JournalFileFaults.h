// The test build's injected failure of the nth journal write or sync of a process
// (ZAV_TEST_JOURNAL_FAIL=N[:ENOSPC|EIO], counted from 1), with errno set; never in a release.
#pragma once

namespace journalfile {

bool InjectedFailure();

}  // namespace journalfile
