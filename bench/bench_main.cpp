// The main of every benchmark program. A machine boots once in a process (see sim::Kernel), so
// each benchmark that the command line picks runs in a child process of its own, one after the
// other, and one command prints every figure; a benchmark picked alone runs in this process. A
// benchmark that boots a second machine in its process (as the library's calls to size a run
// would, each booting anew) ends it with the kernel's message instead of measuring on the state
// the first one left: one that boots gives its iteration count. The program fails when a
// benchmark reports an error or its process ends abnormally.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/kernel/system.h"
#include "tests/support/case_process.h"

namespace
{

/// The value of the option "--NAME=VALUE" as the command line gives it last ("true" for a bare
/// "--NAME"), or empty.
std::string option(int argc, char **argv, std::string_view name)
{
    std::string value;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word.substr(0, 2) != "--" || word.substr(2, name.size()) != name)
            continue;
        const std::string_view rest = word.substr(2 + name.size());
        if (rest.empty())
            value = "true";
        else if (rest[0] == '=')
            value = rest.substr(1);
    }
    return value;
}

/// Whether a boolean option's value means yes, as the benchmark library reads it.
bool yes(const std::string &value)
{
    return !value.empty() && value != "0" && value != "f" && value != "false" && value != "n" &&
           value != "no" && value != "off";
}

/// Sets an option as the command line would. `program` is main's argv[0], which the library
/// keeps.
void set_option(char *program, std::string option)
{
    char *argv[] = {program, option.data(), nullptr};
    int argc = 2;
    benchmark::Initialize(&argc, argv);
}

/// The names of the benchmarks that the command line picks, in the program's order.
std::vector<std::string> picked_benchmarks(char *program)
{
    set_option(program, "--benchmark_list_tests=true");
    std::ostringstream list, errors;
    benchmark::ConsoleReporter lister;
    lister.SetOutputStream(&list);
    lister.SetErrorStream(&errors); // told again by the run that finds nothing to run
    benchmark::RunSpecifiedBenchmarks(&lister);
    set_option(program, "--benchmark_list_tests=false");
    std::vector<std::string> names;
    std::istringstream lines(list.str());
    for (std::string name; std::getline(lines, name);)
        if (!name.empty())
            names.push_back(name);
    return names;
}

/// A --benchmark_filter pattern that matches `name` alone.
std::string exactly(const std::string &name)
{
    std::string pattern = "^";
    for (const char letter : name) {
        if (std::strchr("\\^$.|?*+()[]{}", letter))
            pattern += '\\';
        pattern += letter;
    }
    return pattern + "$";
}

/// Prints the runs as the console reporter does, and notes whether one of them reported an
/// error. When told, the machine's description is left out (it heads the first benchmark's lines
/// of a run over several), and every name gets at least the width of the longest of them all.
class CaseReporter : public benchmark::ConsoleReporter
{
public:
    CaseReporter(OutputOptions options, size_t name_width)
        : ConsoleReporter(options), name_width_(name_width)
    {
    }

    bool ReportContext(const Context &context) override
    {
        Context wider(context);
        wider.name_field_width = std::max(context.name_field_width, name_width_);
        if (show_machine)
            return ConsoleReporter::ReportContext(wider);
        std::ostream &errors = GetErrorStream();
        std::ostringstream left_out;
        SetErrorStream(&left_out);
        const bool go_on = ConsoleReporter::ReportContext(wider);
        SetErrorStream(&errors);
        return go_on;
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            failed = failed || run.error_occurred;
        ConsoleReporter::ReportRuns(runs);
    }

    bool show_machine = true;
    bool failed = false;

private:
    size_t name_width_;
};

} // namespace

int main(int argc, char **argv)
{
    const bool listing = yes(option(argc, argv, "benchmark_list_tests"));
    const std::string format = option(argc, argv, "benchmark_format");
    const bool console = format.empty() || format == "console";
    const std::string colour = option(argc, argv, "benchmark_color");
    const bool in_colour =
        colour.empty() || colour == "auto" ? isatty(STDOUT_FILENO) != 0 : yes(colour);
    const bool tabular = yes(option(argc, argv, "benchmark_counters_tabular"));
    const bool to_file = !option(argc, argv, "benchmark_out").empty();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    sim::Kernel::refuse_second_boot();
    if (listing) {
        benchmark::RunSpecifiedBenchmarks();
        return 0;
    }

    const std::vector<std::string> names = picked_benchmarks(argv[0]);
    size_t width = 0;
    for (const std::string &name : names)
        width = std::max(width, name.size());
    CaseReporter reporter(static_cast<benchmark::ConsoleReporter::OutputOptions>(
                              (in_colour ? benchmark::ConsoleReporter::OO_Color : 0) |
                              (tabular ? benchmark::ConsoleReporter::OO_Tabular : 0)),
                          width);
    const auto run = [&] {
        benchmark::RunSpecifiedBenchmarks(console ? &reporter : nullptr);
        benchmark::Shutdown();
        return reporter.failed ? test::Verdict::Failed : test::Verdict::Passed;
    };
    if (names.size() <= 1)
        return run() == test::Verdict::Passed ? 0 : 1;
    if (to_file) {
        std::fprintf(stderr,
                     "%s: --benchmark_out holds the figures of one benchmark: pick one "
                     "with --benchmark_filter\n",
                     argv[0]);
        return 2;
    }
    const auto order = [&](int) { return names; };
    const auto run_alone = [&](const std::string &name) {
        benchmark::SetBenchmarkFilter(exactly(name));
        reporter.show_machine = name == names.front();
        return run();
    };
    return test::run_each_in_child("benchmark", 1, order, run_alone) ? 0 : 1;
}
