#pragma once
// The body of a job: which backups it walks, which copy kinds run for each, and the fixed
// order of their steps.

namespace velv {

class TBackUpJobThread;

class TRunSequence
{
public:
    explicit TRunSequence(TBackUpJobThread& job) : mJob(job) {}

    void Execute();
    void RunBackups();
    // Answers whether a copy kind remained selected after the folder checks.
    bool RunOneBackup(int i);

private:
    void RunMaintenance();
    void RunSync(int i, int n);

    TBackUpJobThread& mJob;
};

} // namespace velv
