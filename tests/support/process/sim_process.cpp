#include "sim_process.h"

namespace vel {
namespace {

// The command line that starts `program`: under setpriv, which asks for
// SIGTERM when the test's thread ends, and under nsenter in a named network
// namespace.  Both exec the next program in place, so vel-sim stays this
// process's child.
std::vector<std::string> wrapped(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::string& networkNamespace)
{
    std::vector<std::string> words;
    if (!networkNamespace.empty())
        words = {"--net=/var/run/netns/" + networkNamespace, "/usr/bin/setpriv"};
    words.insert(words.end(), {"--pdeathsig", "TERM", program});
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

} // namespace

SimProcess::SimProcess(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& networkNamespace)
    : process_(networkNamespace.empty() ? "/usr/bin/setpriv" : "/usr/bin/nsenter",
               wrapped(program, arguments, networkNamespace))
{
    const auto line = process_.readLine();
    ready_ = line && line->find("listening") != std::string::npos;
}

} // namespace vel
