#pragma once

#include <string>
#include <vector>

namespace childrun {

// A temporary folder holding a copy of this program, the compiler's
// runtime libraries and chosen files from this program's folder, for a
// child that must load libraries from beside itself; removed with
// everything in it.
class ChildFolder
{
public:
    // name: the start of the folder's name; files: paths relative to this
    // program's folder, copied under their last component.
    ChildFolder(const std::wstring& name, const std::vector<std::wstring>& files);
    ~ChildFolder();
    ChildFolder(const ChildFolder&) = delete;
    ChildFolder& operator=(const ChildFolder&) = delete;

    const std::wstring& program() const { return program_; }
    const std::wstring& folder() const { return folder_; }
    // Runs the tests the filter selects in the copy of this program.
    int run_tests(const std::string& gtest_filter, unsigned timeout_ms) const;

    // The folder of this program.
    static std::wstring program_folder();

private:
    std::wstring folder_;
    std::wstring program_;
};

} // namespace childrun
