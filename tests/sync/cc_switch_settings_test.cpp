// The Codex folder checked against CC Switch's settings, the two members the
// sync writes into them, and the state file reader, on real temporary folders.
#include "sync/cc_switch_settings.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/linux/files_linux.hpp"
#include "relay/saved_state.hpp"
#include "support/map_environment.hpp"
#include "support/temp_dir.hpp"

namespace zt::sync {
namespace {

namespace fs = std::filesystem;
using platform::Path;
using platform::PosixFileSystem;
using testing::MapEnvironment;
using testing::TempDir;
using testing::write_text;

// Replaces every "<home>" with the test's home folder.
std::string with_home(std::string text, const Path& home) {
    // Each pass replaces the first remaining marker. Text with no marker comes back unchanged, so
    // rows such as "{}" or "relative/codex" pass straight through.
    const std::string marker = "<home>";
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
        text.replace(at, marker.size(), home.string());
    return text;
}

// One row of the resolution table. The answer holds either the resolved path or the error text, so
// a single string comparison covers both successful and refused rows.
struct ResolveCase {
    const char* what;
    std::optional<std::string> codex_home;  // "CODEX_HOME", when set
    // An empty string still writes a file, and the table expects that empty file to be reported as
    // damaged settings.
    std::optional<std::string> settings;    // the text of settings.json, when it exists
    std::string answer;                     // the folder resolved, or the message
};

// Read from the rows: with no CODEX_HOME the folder is home/.codex. A settings member that is
// absent, empty or not a string is ignored. A string member is compared after dropping trailing
// separators, repeated separators and single dots, and after expanding a leading tilde. A ".."
// step is not resolved and letter case is not folded. With CODEX_HOME set elsewhere, the member
// must name the same folder, and a missing member counts as a mismatch.
TEST(ResolveCodexHome, ComparesTheCodexFolderWithTheOneCcSwitchManages) {
    const std::string mismatch = "CC Switch 使用了其他 Codex 配置目录，请先将它与 Codex 桌面版的目录统一。";
    const std::string not_absolute = "配置目录必须是绝对路径。";
    // The "codex" rows show that the absolute-path check on CODEX_HOME runs before the settings
    // file is compared or even parsed. With "codex" and the damaged text "{", the answer is
    // not_absolute, not the damaged-settings message.
    const ResolveCase cases[] = {
        {"no settings, no CODEX_HOME", std::nullopt, std::nullopt, "<home>/.codex"},
        {"settings without the member", std::nullopt, R"({"language": "zh"})", "<home>/.codex"},
        {"the same folder", std::nullopt, R"({"codexConfigDir": "<home>/.codex"})", "<home>/.codex"},
        {"trailing separator", std::nullopt, R"({"codexConfigDir": "<home>/.codex/"})", "<home>/.codex"},
        {"repeated separators and dots", std::nullopt, R"({"codexConfigDir": "<home>//./.codex/."})",
         "<home>/.codex"},
        {"tilde and slash", std::nullopt, R"({"codexConfigDir": "~/.codex"})", "<home>/.codex"},
        {"tilde alone for CODEX_HOME at home", "<home>", R"({"codexConfigDir": "~"})", "<home>"},
        {"tilde and a folder", "<home>/codex", R"({"codexConfigDir": "~/codex"})", "<home>/codex"},
        {"tilde alone is the home folder, not .codex", std::nullopt, R"({"codexConfigDir": "~"})", mismatch},
        {"another folder under the home", std::nullopt, R"({"codexConfigDir": "~/other"})", mismatch},
        {"folder name in other letter case", std::nullopt, R"({"codexConfigDir": "<home>/.Codex"})", mismatch},
        {"a parent step is not resolved", std::nullopt, R"({"codexConfigDir": "<home>/x/../.codex"})", mismatch},
        {"empty string ignored", std::nullopt, R"({"codexConfigDir": ""})", "<home>/.codex"},
        {"number ignored", std::nullopt, R"({"codexConfigDir": 5})", "<home>/.codex"},
        {"null ignored", std::nullopt, R"({"codexConfigDir": null})", "<home>/.codex"},
        {"array ignored", std::nullopt, R"({"codexConfigDir": ["<home>/x"]})", "<home>/.codex"},
        {"CODEX_HOME agreed with CC Switch", "<home>/elsewhere", R"({"codexConfigDir": "<home>/elsewhere"})",
         "<home>/elsewhere"},
        {"CODEX_HOME elsewhere, no settings", "<home>/elsewhere", std::nullopt, mismatch},
        {"CODEX_HOME elsewhere, no member", "<home>/elsewhere", "{}", mismatch},
        {"CODEX_HOME elsewhere, empty member", "<home>/elsewhere", R"({"codexConfigDir": ""})", mismatch},
        {"CODEX_HOME elsewhere, number", "<home>/elsewhere", R"({"codexConfigDir": 5})", mismatch},
        {"CODEX_HOME elsewhere, null", "<home>/elsewhere", R"({"codexConfigDir": null})", mismatch},
        {"CODEX_HOME and CC Switch differ", "<home>/elsewhere", R"({"codexConfigDir": "<home>/.codex"})", mismatch},
        {"relative CODEX_HOME", "relative/codex", std::nullopt, not_absolute},
        {"empty CODEX_HOME", "", std::nullopt, not_absolute},
        {"relative CODEX_HOME before the comparison", "codex", R"({"codexConfigDir": "<home>/other"})",
         not_absolute},
        {"relative CODEX_HOME before damaged settings", "codex", "{", not_absolute},
        {"damaged settings", std::nullopt, "", "已有 JSON 配置损坏，请先修复。"},
        {"settings not an object", std::nullopt, "[]", "已有 JSON 配置格式不正确。"},
    };
    for (const auto& c : cases) {
        // A fresh temporary folder per row keeps each row's settings file and home folder apart
        // from the others.
        TempDir dir;
        const Path home = dir / "home";
        fs::create_directories(home);
        // The settings text has <home> substituted before it is written, so absolute paths in the
        // JSON point inside this row's own temporary home.
        if (c.settings)
            write_text(home / ".cc-switch/settings.json", with_home(*c.settings, home));
        MapEnvironment environment;
        environment.home = home;
        // An empty optional leaves CODEX_HOME unset. The "empty CODEX_HOME" row instead sets it to
        // an empty string, which is refused as not absolute.
        if (c.codex_home)
            environment.values["CODEX_HOME"] = with_home(*c.codex_home, home);
        PosixFileSystem files;

        const Result<Path> result = resolve_codex_home(files, environment, home);
        // Success and failure are folded into one string so that a single EXPECT_EQ checks both
        // kinds of row. The row name is streamed only into the failure report.
        const std::string answer = result ? result->string() : result.error().text;
        // The expected answer also goes through with_home, so "<home>/.codex" becomes this row's
        // real path.
        EXPECT_EQ(answer, with_home(c.answer, home)) << c.what;
    }
}

// The three steps fix the order of checks: first the spelled paths are compared without resolving
// links, and only a path that passes that comparison is then checked for symbolic links.
TEST(ResolveCodexHome, LinksAreRefusedAfterTheComparison) {
    TempDir dir;
    PosixFileSystem files;
    MapEnvironment environment;
    const Path home = dir / "home";
    fs::create_directories(home / "real-codex");
    // real-codex is a real folder and linked-codex is a directory link to it. CODEX_HOME names the
    // link, not the real folder.
    fs::create_directory_symlink(home / "real-codex", home / "linked-codex");
    environment.values["CODEX_HOME"] = (home / "linked-codex").string();

    // Spelled the same: the comparison passes, the path rule refuses the link.
    write_text(home / ".cc-switch/settings.json", R"({"codexConfigDir": ")" + (home / "linked-codex").string() + "\"}");
    EXPECT_EQ(resolve_codex_home(files, environment, home).error().text, "配置路径包含链接，请使用普通本地目录。");

    // CC Switch names the link's target: no link is resolved, so they differ, and that comes first.
    write_text(home / ".cc-switch/settings.json", R"({"codexConfigDir": ")" + (home / "real-codex").string() + "\"}");
    EXPECT_EQ(resolve_codex_home(files, environment, home).error().text,
              "CC Switch 使用了其他 Codex 配置目录，请先将它与 Codex 桌面版的目录统一。");

    // The home folder itself a link: CC Switch's settings are already behind it.
    fs::create_directory_symlink(home, dir / "home-link");
    // plain sets neither CODEX_HOME nor a home member, so the only path the call receives is the
    // linked home passed as the third argument.
    MapEnvironment plain;
    EXPECT_EQ(resolve_codex_home(files, plain, dir / "home-link").error().text,
              "配置路径包含链接，请使用普通本地目录。");
}

// Rows show the written form: members sorted by name, two-space indentation, nested objects and
// arrays expanded too, and no final line break. currentProviderCodex and
// preserveCodexOfficialAuthOnSwitch are overwritten whatever type they had before, and every other
// member is kept as it was.
TEST(UpdateCcSwitchSettings, SetsOurProviderAndKeepsEveryOtherMember) {
    struct Case {
        const char* before;
        const char* written;
    };
    const Case cases[] = {
        {"{}",
         "{\n  \"currentProviderCodex\": \"zentrel-api-codex\",\n"
         "  \"preserveCodexOfficialAuthOnSwitch\": true\n}"},
        {R"({"showInTray": false, "currentProviderCodex": "other", "language": "zh",
             "preserveCodexOfficialAuthOnSwitch": false, "codexConfigDir": "~/.codex", "z": {"b": 1, "a": [2]}})",
         "{\n  \"codexConfigDir\": \"~/.codex\",\n  \"currentProviderCodex\": \"zentrel-api-codex\",\n"
         "  \"language\": \"zh\",\n  \"preserveCodexOfficialAuthOnSwitch\": true,\n  \"showInTray\": false,\n"
         "  \"z\": {\n    \"a\": [\n      2\n    ],\n    \"b\": 1\n  }\n}"},
        {R"({"currentProviderCodex": 7, "preserveCodexOfficialAuthOnSwitch": "yes"})",
         "{\n  \"currentProviderCodex\": \"zentrel-api-codex\",\n"
         "  \"preserveCodexOfficialAuthOnSwitch\": true\n}"},
    };
    for (const auto& c : cases) {
        // update_cc_switch_settings works on the parsed JSON and json_file_bytes turns it into
        // text. An empty optional makes the ASSERT end the test at that row.
        const std::optional<std::string> bytes = json_file_bytes(update_cc_switch_settings(Json::parse(c.before)));
        ASSERT_TRUE(bytes.has_value()) << c.before;
        EXPECT_EQ(*bytes, c.written) << c.before;
    }
}

// Each call builds an equal value, so the test compares what was read back against a fresh copy
// instead of keeping one around.
SavedState sample_state() {
    Policy policy;
    policy.schema = 1;
    policy.service_url = "https://api.zentrel.ai";
    policy.codex_base_url = "https://api.zentrel.ai/v1";
    policy.default_model = "gpt-5";
    policy.catalog = Json::parse(R"({"models": [{"slug": "gpt-5", "display_name": "GPT-5"}]})");
    policy.revision = std::string(64, 'b');
    return SavedState{std::string(64, 'a'), policy};
}

TEST(ReadSavedState, AbsentTheRecordOrDamaged) {
    TempDir dir;
    PosixFileSystem files;
    const Path home = dir.path();
    const Path state_file = home / ".cc-switch/zentrel-state.json";
    // With no state file yet, the read succeeds and holds an empty optional rather than an error.
    EXPECT_FALSE(read_saved_state(files, home).value().has_value());

    const std::string bytes = saved_state_bytes(sample_state()).value();
    write_text(state_file, bytes);
    // The round trip: bytes from saved_state_bytes must read back equal to the state they were
    // made from.
    EXPECT_EQ(read_saved_state(files, home).value(), std::optional<SavedState>(sample_state()));

    // The list holds an empty file, the record cut short by one byte and by half, an object
    // missing members, an object with only key_fingerprint, an array, and the full record with
    // extra bytes before it. Each must give the one damaged-record message, not a parse detail.
    const std::string damaged[] = {
        "",
        bytes.substr(0, bytes.size() - 1),
        bytes.substr(0, bytes.size() / 2),
        "{}",
        R"({"key_fingerprint": "x"})",
        "[]",
        "\xEF\xBB\xBF" + bytes,
    };
    for (const auto& text : damaged) {
        write_text(state_file, text);
        const auto result = read_saved_state(files, home);
        ASSERT_FALSE(result.has_value()) << text;
        EXPECT_EQ(result.error().text, "ZT 设置记录损坏，请重新保存 API Key。") << text;
    }

    // The reader's own messages pass through unchanged.
    fs::remove(state_file);
    // Creating state_file/inside turns the state path into a folder. The lower-level reader
    // rejects it with its own message, and the test checks that this message is not replaced by
    // the damaged-record one.
    fs::create_directories(state_file / "inside");
    EXPECT_EQ(read_saved_state(files, home).error().text, "配置文件过大或不是普通文件。");
}

}  // namespace
}  // namespace zt::sync
