#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

// The layers of src/, lowest first. A file includes only files of its own layer and of the layers
// it builds on:
//   core      the terminal engine, codecs, sessions and the non-screen services
//   data      the database, its repositories and the settings store        builds on core
//   platform  the platform services (paths, secure store, crash reports,   builds on core
//             short messages); beside data: neither includes the other
//   ui        the home window, sidebar, themes and shared components       builds on core, data, platform
//   features  the screens                                                   builds on all of the above
//   app       the service container, the controllers put together, main.*  builds on everything
// The terminal engine and the Mosh codecs build without Qt as well.
namespace fs = std::filesystem;

namespace {

enum class Layer { core, data, platform, ui, features, app };

std::optional<Layer> layerOf(const std::string& path) {
    const std::string top = path.substr(0, path.find('/'));
    static const std::map<std::string, Layer> layers = {
        {"core", Layer::core}, {"data", Layer::data},         {"platform", Layer::platform},
        {"ui", Layer::ui},     {"features", Layer::features}, {"app", Layer::app},
    };
    if (const auto it = layers.find(top); it != layers.end())
        return it->second;
    if (path.starts_with("main."))
        return Layer::app;
    return std::nullopt;
}

bool buildsOn(Layer from, Layer to) {
    static const std::map<Layer, std::set<Layer>> below = {
        {Layer::core, {}},
        {Layer::data, {Layer::core}},
        {Layer::platform, {Layer::core}},
        {Layer::ui, {Layer::core, Layer::data, Layer::platform}},
        {Layer::features, {Layer::core, Layer::data, Layer::platform, Layer::ui}},
        {Layer::app, {Layer::core, Layer::data, Layer::platform, Layer::ui, Layer::features}},
    };
    return from == to || below.at(from).contains(to);
}

// Whether a file that path includes may live where included does (both relative to src/).
bool mayInclude(const std::string& path, const std::string& included) {
    const std::optional<Layer> from = layerOf(path);
    const std::optional<Layer> to = layerOf(included);
    return !from || !to || buildsOn(*from, *to);
}

struct Include {
    std::string text;    // as written between the brackets or quotes
    bool quoted = false; // "..." rather than <...>
};

std::vector<Include> includesOf(const fs::path& file) {
    static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> found;
    std::ifstream in(file);
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
        if (std::regex_search(line, match, directive))
            found.push_back({match[2], match[1] == "\""});
    }
    return found;
}

bool isSource(const fs::path& file) {
    const std::string ext = file.extension().string();
    return ext == ".h" || ext == ".cpp" || ext == ".inc";
}

// The source tree under one root, with quoted includes resolved to files of the tree.
class SourceTree {
public:
    explicit SourceTree(fs::path root)
        : m_root(std::move(root)) {}

    std::vector<std::string> files() const {
        std::vector<std::string> list;
        for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
            if (entry.is_regular_file() && isSource(entry.path()))
                list.push_back(fs::relative(entry.path(), m_root).generic_string());
        }
        std::sort(list.begin(), list.end());
        return list;
    }

    // Relative to the including file's folder first, then to the root; none for files outside.
    std::optional<std::string> resolve(const std::string& path, const Include& include) const {
        if (!include.quoted)
            return std::nullopt;
        for (const fs::path& base : {m_root / fs::path(path).parent_path(), m_root}) {
            const fs::path candidate = (base / include.text).lexically_normal();
            if (fs::is_regular_file(candidate))
                return fs::relative(candidate, m_root).generic_string();
        }
        return std::nullopt;
    }

    std::vector<Include> includes(const std::string& path) const { return includesOf(m_root / path); }

    // "file -> included" for every include that crosses the layers the wrong way.
    std::vector<std::string> wrongWayIncludes() const {
        std::vector<std::string> wrong;
        for (const std::string& path : files()) {
            for (const Include& include : includes(path)) {
                const std::optional<std::string> target = resolve(path, include);
                if (target && !mayInclude(path, *target))
                    wrong.push_back(path + " -> " + *target);
            }
        }
        return wrong;
    }

    // True when the file and every project file it includes, all the way down, use no Qt.
    bool qtFree(const std::string& path) const {
        if (const auto it = m_qtFree.find(path); it != m_qtFree.end())
            return it->second;
        m_qtFree[path] = true; // an include cycle does not make a file use Qt
        bool free = true;
        for (const Include& include : includes(path)) {
            const std::string& name = include.text;
            const bool qtHeader = !include.quoted && (name.starts_with("Q") || name.starts_with("qt") ||
                                                      name.starts_with("qcoro") || name.starts_with("QCoro"));
            const std::optional<std::string> target = resolve(path, include);
            if (qtHeader || (target && !qtFree(*target)))
                free = false;
        }
        return m_qtFree[path] = free;
    }

private:
    fs::path m_root;
    mutable std::map<std::string, bool> m_qtFree;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

TEST(LayersTest, RulesForEachPairOfFolders) {
    struct Case {
        const char* file;
        const char* included;
        bool allowed;
    };
    const Case cases[] = {
        {"core/ssh_session.h", "core/terminal/terminal.h", true},
        {"core/known_hosts.cpp", "platform/app_paths.h", false},
        {"core/ssh_session.cpp", "data/db/records.h", false},
        {"data/settings.cpp", "ui/terminal_scheme_names.h", false},
        {"data/repos/identities_repo.h", "core/secret_store.h", true},
        {"data/settings.cpp", "platform/app_paths.h", false},
        {"platform/platform_services.h", "core/secret_store.h", true},
        {"platform/app_paths.cpp", "data/db/records.h", false},
        {"ui/home_controller.cpp", "data/settings.h", true},
        {"ui/home_controller.cpp", "features/hosts/host_list.h", false},
        {"features/hosts/connection_prompts.cpp", "platform/message_service.h", true},
        {"features/terminal/terminal_view.cpp", "ui/themes/terminal_schemes.h", true},
        {"features/hosts/host_list_model.h", "app/providers.h", false},
        {"app/app_ui.h", "features/hosts/host_list_model.h", true},
        {"main.cpp", "app/app_ui.h", true},
        {"core/terminal/terminal.h", "main.h", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mayInclude(c.file, c.included), c.allowed) << c.file << " -> " << c.included;
}

// A throwaway tree with one include in each direction shows that the scan finds the wrong one.
TEST(LayersTest, ScanReportsAnIncludeAgainstTheLayers) {
    const fs::path root = fs::temp_directory_path() / ("ot-layers-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const auto write = [&](const std::string& path, const std::string& text) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    };
    write("core/engine.h", "#include <vector>\n");
    write("data/store.h", "#include \"core/engine.h\"\n");
    write("core/engine.cpp", "#include \"engine.h\"\n#include \"data/store.h\"\n");
    write("core/codec.cpp", "#include \"engine.h\"\n");
    write("core/view.cpp", "#include \"engine.h\"\n#include <QObject>\n");
    write("core/uses_view.cpp", "#include \"view.cpp\"\n");

    const SourceTree tree(root);
    EXPECT_EQ(tree.wrongWayIncludes(), std::vector<std::string>{"core/engine.cpp -> data/store.h"});
    EXPECT_TRUE(tree.qtFree("core/codec.cpp"));
    EXPECT_FALSE(tree.qtFree("core/view.cpp"));
    EXPECT_FALSE(tree.qtFree("core/uses_view.cpp"));
    fs::remove_all(root);
}

TEST(LayersTest, NoIncludeCrossesTheLayersTheWrongWay) {
    const SourceTree tree(OTTERTERM_SOURCE_DIR);
    const std::vector<std::string> wrong = tree.wrongWayIncludes();
    EXPECT_TRUE(wrong.empty()) << "includes against the layers:" << joined(wrong);
}

TEST(LayersTest, TerminalEngineAndMoshCodecsStayQtFree) {
    const SourceTree tree(OTTERTERM_SOURCE_DIR);
    std::vector<std::string> checked;
    std::vector<std::string> usingQt;
    for (const std::string& path : tree.files()) {
        const bool engine = path.starts_with("core/terminal/");
        const bool moshCodec = path.starts_with("core/mosh/") && !path.starts_with("core/mosh/mosh_client.");
        if (!engine && !moshCodec)
            continue;
        checked.push_back(path);
        if (!tree.qtFree(path))
            usingQt.push_back(path);
    }
    EXPECT_FALSE(checked.empty());
    EXPECT_TRUE(usingQt.empty()) << "uses Qt, itself or through an include:" << joined(usingQt);
}

} // namespace
