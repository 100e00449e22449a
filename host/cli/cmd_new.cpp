// `vek new NAME [DIR]`: writes a new plug-in project for the algorithm NAME into DIR
// (default: ./NAME), built with the kit that came with this vek.
#include "host/cli/commands.hpp"
#include "host/errors/errors.hpp"
#include "host/kit/kit_location.hpp"
#include "host/kit/new_project.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

namespace vek::host {

namespace {

namespace fs = std::filesystem;

// Checks a project name, finds the installed kit, builds the project's files in memory and writes
// them into one folder, then prints the commands to run next. Every check comes before the first
// change on disk, so a bad name, an absent kit or a file in the way leaves the folder as it was.
// Bad input ends in InputError, a failed write in RunFailure.
struct NewCommand {
    std::string name;
    std::string dir;
};

void write_project(const NewCommand& c) {
    if (const std::optional<std::string> problem = kit::algorithm_name_problem(c.name)) {
        throw InputError("new: " + *problem);
    }
    const std::optional<std::string> kit_folder = kit::kit_package_folder();
    if (!kit_folder) {
        std::string searched;
        // Joins the searched folders for the message: two folders X and Y read as "X or Y".
        for (const std::string& folder : kit::kit_search_folders()) {
            searched += (searched.empty() ? "" : " or ") + folder;
        }
        throw InputError("new: the kit of this vek is not installed (no vekConfig.cmake in " +
                         searched + "): install vek with 'cmake --install BUILD --prefix " +
                         "PREFIX' and run PREFIX/bin/vek new");
    }
    // A relative folder, the default ./NAME included, is resolved against the current directory.
    const fs::path dir = c.dir.empty() ? fs::path(c.name) : fs::path(c.dir);
    const std::vector<kit::ProjectFile> files = kit::new_project_files(c.name, *kit_folder);
    // Nothing is overwritten: a file of the project that exists already stops everything
    // before anything is written.
    for (const kit::ProjectFile& file : files) {
        std::error_code ec;
        // A lookup that fails with an error also stops the command, since the file's absence could
        // not be established.
        if (fs::exists(dir / file.path, ec) || ec) {
            throw InputError("new: " + (dir / file.path).string() +
                             " exists already: choose another folder (vek new NAME DIR)");
        }
    }
    std::error_code ec;
    // A folder that is already there is no error, so a project can go into one holding unrelated
    // files.
    fs::create_directories(dir, ec);
    if (ec) {
        throw InputError("new: cannot create " + dir.string() + ": " + ec.message());
    }
    for (const kit::ProjectFile& file : files) {
        const fs::path path = dir / file.path;
        std::ofstream out(path, std::ios::binary);
        out << file.text;
        // Closing flushes the buffered text, so the test below also catches an error that shows up
        // only at that point, as on a full disk. A failed open is caught there too.
        out.close();
        if (!out) {
            // Files written before the failing one stay, and the existence check above will then
            // stop a rerun into the same folder.
            throw RunFailure("new: cannot write " + path.string());
        }
    }
    std::printf("wrote the %s project in %s; its README.md has the three commands that "
                "build, test and compare it:\n",
                c.name.c_str(), dir.string().c_str());
    for (const kit::ProjectFile& file : files) {
        if (file.path == "README.md") {
            // The commands are read out of the README's own text, so the terminal and the file
            // agree.
            for (const std::string& command : kit::readme_commands(file.text)) {
                std::printf("  %s\n", command.c_str());
            }
        }
    }
    std::printf("(run them in %s)\n", dir.string().c_str());
}

} // namespace

void add_new_command(CLI::App& app) {
    auto* cmd = app.add_subcommand("new", "Write a new solver plug-in project (a random walk "
                                          "to start from) built with the kit");
    // Shared with the callback, because parsing fills the fields after this function returns.
    auto c = std::make_shared<NewCommand>();
    cmd->add_option("name", c->name,
                    "The algorithm's name: its namespace and lib<NAME>.so (lower-case letters, "
                    "digits, '_')")
        ->required();
    cmd->add_option("dir", c->dir, "The project's folder (default: ./NAME)");
    cmd->callback([c] { write_project(*c); });
}

} // namespace vek::host
