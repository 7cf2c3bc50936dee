#pragma once
// Google Benchmark's console output, keeping each benchmark's real time per
// iteration (the median when it is repeated) for the ratio against its peer.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& report) override {
    for (const Run& run : report) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (median || single) FTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(report);
  }

  // The time of the named benchmark in its own unit; 0 when it did not run.
  double Time(const std::string& name) const {
    const auto found = FTimes.find(name);
    return found == FTimes.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> FTimes;
};
