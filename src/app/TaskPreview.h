#pragma once
// "velvane /t /preview": what the scheduled run would do now, per backup, written to standard
// output and kept as a job log. Nothing else on disk changes. Answers the exit status: 0, or
// 2 when a folder a backup needs cannot be used (as the run itself would).

namespace velv {

int RunTaskPreview();

} // namespace velv
