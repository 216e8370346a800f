/*
 * Runs one headless command. run_cli parses the words, maps them to the table's command names and
 * dispatches. It then pumps CliLoop on the main thread until the Reply has stored an answer.
 * CliLoop serves as both command host and event sink, so posted tasks and progress events pass
 * through one mutex-guarded queue and are handled in order. Results are printed raw with --json,
 * or as Chinese lines whose money, percent and time helpers copy the page's display forms.
 */
#include "main/cli.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <ostream>

#include "base/secure_zero.hpp"

namespace zt {
namespace {

constexpr const char* kUsage =
    "usage: zt-agent-cli [--json] <command>\n"
    "\n"
    "commands:\n"
    "  status     show whether an API key is stored, masked\n"
    "  save-key   verify the API key read from standard input and store it\n"
    "  usage      show the stored key's remaining quota and today's spend\n"
    "  launch     sync the relay into Codex and CC Switch, then start Codex\n"
    "  restore    list the backup sets, or restore one: restore <name>\n";

// Code points that JavaScript's trim removes besides ASCII white space.
bool is_unicode_space(char32_t cp) {
    return cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

// Length of the white space at `i` in `s` (0 when there is none).
std::size_t space_at(std::string_view s, std::size_t i) {
    // ASCII white space is one byte. Beyond it, only two- and three-byte UTF-8 sequences are
    // decoded, because every code point is_unicode_space accepts is below 0x10000.
    auto b = static_cast<unsigned char>(s[i]);
    if (b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\v' || b == '\f')
        return 1;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    if (b == 0xC2 && i + 1 < s.size())
        return byte(i + 1) == 0xA0 ? 2 : 0;
    // Example: E3 80 80 gives (3<<12)|(0<<6)|0 = 0x3000, so three bytes are skipped. A sequence
    // cut short at the end of the string counts as non-space.
    if ((b & 0xF0) == 0xE0 && i + 2 < s.size()) {
        char32_t cp = ((b & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
        return is_unicode_space(cp) ? 3 : 0;
    }
    return 0;
}

// Walks forward so that a multi-byte character is never split.
std::string_view trim(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t n = space_at(s, begin);
        if (n == 0)
            break;
        begin += n;
    }
    // end follows the byte just past the last non-space character, so trailing space is dropped
    // without scanning backwards into the middle of a character.
    std::size_t end = begin;
    std::size_t i = begin;
    while (i < s.size()) {
        std::size_t n = space_at(s, i);
        if (n == 0) {
            auto b = static_cast<unsigned char>(s[i]);
            // Steps over a whole character by its lead byte. A stray or invalid byte counts as
            // one, and min keeps a truncated last character inside the string.
            std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
            i = std::min(s.size(), i + len);
            end = i;
        } else {
            i += n;
        }
    }
    return s.substr(begin, end - begin);
}

// Works from the right and puts a comma before every third digit: "1234567" becomes "1,234,567".
// It expects digits only.
std::string group_thousands(const std::string& digits) {
    std::string out;
    int count = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (count > 0 && count % 3 == 0)
            out.insert(out.begin(), ',');
        out.insert(out.begin(), *it);
        ++count;
    }
    return out;
}

// Rounds half away from zero at `decimals` places, in decimal rather than
// binary, so that 1.005 shows as the page shows it.
std::string fixed(double value, int decimals) {
    char buffer[64];
    // Six extra digits leave a guard digit for the rounding decision. 1.005 at two places prints
    // as 1.00500000, and its guard '5' rounds up to 1.01, where %.2f gives 1.00.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals + 6, value);
    std::string text = buffer;
    auto dot = text.find('.');
    std::string whole = text.substr(0, dot);
    std::string frac = text.substr(dot + 1);
    // Both callers pass non-negative values, so the text has no sign and rounding up is plain
    // decimal carrying.
    bool up = frac[static_cast<std::size_t>(decimals)] >= '5';
    frac.resize(static_cast<std::size_t>(decimals));
    std::string digits = whole + frac;
    // The carry runs left over the joined whole and fraction digits: 9.995 at two places gives
    // "999", then "1000", which splits back into "10.00".
    if (up) {
        int k = static_cast<int>(digits.size()) - 1;
        while (k >= 0) {
            if (digits[static_cast<std::size_t>(k)] == '9') {
                digits[static_cast<std::size_t>(k)] = '0';
                --k;
            } else {
                ++digits[static_cast<std::size_t>(k)];
                break;
            }
        }
        if (k < 0)
            digits.insert(digits.begin(), '1');
    }
    std::string int_part = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
    std::string frac_part = digits.substr(digits.size() - static_cast<std::size_t>(decimals));
    return int_part + (decimals > 0 ? "." + frac_part : "");
}

// The layout is chosen by the CLI word. A restore answer holding "backups" is the list; any other
// restore answer is a single restore result.
void print_record(const std::string& command, const OrderedJson& value, std::ostream& out) {
    if (command == "status") {
        bool configured = value.value("configured", false);
        const auto& masked = value["masked_key"];
        // A null masked key means nothing is stored. Otherwise configured tells a well-formed key
        // from a stored key of the wrong format.
        if (masked.is_null())
            out << "尚未配置 API Key。\n";
        else if (configured)
            out << "API Key 已配置：" << masked.get<std::string>() << "\n";
        else
            out << "已保存的 API Key 格式不正确：" << masked.get<std::string>() << "\n";
    } else if (command == "usage") {
        out << "剩余额度：" << percent_text(value["remaining_percent"]) << "（剩余 "
            << money_text(value["remaining_usd"]) << " 美元 · " << value.value("basis", std::string()) << "）\n";
        out << "今日用量：" << money_text(value["today_usd"]) << "\n";
    } else if (command == "restore" && value.contains("backups")) {
        if (value["backups"].empty())
            out << "还没有备份。\n";
        // Each set is printed as its time, its name and, from made_by, whether it was made before
        // a restore or before a sync.
        for (const auto& set : value["backups"])
            out << backup_time_text(set.value("time_ns", std::int64_t{0})) << "  " << set.value("name", std::string())
                << "  " << (set.value("made_by", std::string()) == "restore" ? "恢复前" : "同步前") << "\n";
    } else if (command == "restore") {
        out << value.value("message", std::string()) << "\n";
        out << "恢复前的配置已保存为备份 " << value.value("backup", std::string()) << "。\n";
    } else {
        // Used for save-key and launch: the message, followed by the masked key when the answer
        // has one as a string.
        out << value.value("message", std::string());
        if (value.contains("masked_key") && value["masked_key"].is_string())
            out << " " << value["masked_key"].get<std::string>();
        out << "\n";
    }
}

// An unknown word gives nullopt, which run_cli reports as a usage error.
std::optional<std::string> command_name(const std::string& cli_name) {
    if (cli_name == "status") return "load_settings";
    if (cli_name == "save-key") return "save_settings";
    if (cli_name == "usage") return "load_usage";
    if (cli_name == "launch") return "launch_codex";
    if (cli_name == "restore") return "restore_backup";
    return std::nullopt;
}

}  // namespace

std::string trim_like_page(std::string_view text) { return std::string(trim(text)); }

// Example: -1 ns gives 0 - 1 = -1 second rather than 0, because C++ division truncates towards
// zero.
std::string backup_time_text(std::int64_t time_ns) {
    // Whole seconds toward the past, so a set made at 12:00:00.9 never shows as 12:00:01.
    std::int64_t seconds = time_ns / 1'000'000'000 - (time_ns % 1'000'000'000 < 0 ? 1 : 0);
    auto when = static_cast<std::time_t>(seconds);
    // localtime's shared buffer is safe here: the CLI prints on its one thread.
    const std::tm* parts = std::localtime(&when);
    char text[32];
    // If the conversion or formatting fails, the raw nanosecond count is shown instead.
    if (parts == nullptr || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", parts) == 0)
        return std::to_string(time_ns);
    return text;
}

std::string money_text(const OrderedJson& amount) {
    if (!amount.is_number())
        return "—";
    double value = amount.get<double>();
    if (!std::isfinite(value))
        return "—";
    // The sign is added back only when a digit is non-zero, so -0.00001 formats as "0.0000", trims
    // to "0.00" and shows as "$0.00".
    std::string text = fixed(std::fabs(value), 4);
    // At most four decimals, at least two: drop trailing zeros beyond the second.
    while (text.size() > 3 && text.back() == '0' && text[text.size() - 3] != '.')
        text.pop_back();
    // Example: 1234.5 becomes "1234.5000", then "1234.50", then "$1,234.50".
    auto dot = text.find('.');
    std::string sign = value < 0 && text.find_first_not_of("0.,") != std::string::npos ? "-" : "";
    return sign + "$" + group_thousands(text.substr(0, dot)) + text.substr(dot);
}

std::string percent_text(const OrderedJson& percent) {
    if (!percent.is_number())
        return "—";
    // Clamping comes first: a NaN passes through clamp unchanged and is caught next, while an
    // infinity becomes 0 or 100.
    double value = std::clamp(percent.get<double>(), 0.0, 100.0);
    if (!std::isfinite(value))
        return "—";
    std::string text = fixed(value, 1);
    // One decimal, with ".0" dropped: 42.25 shows as "42.3%" and 50 as "50%".
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0)
        text.resize(text.size() - 2);
    return text + "%";
}

void CliLoop::post_to_ui(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_ready.notify_one();
}

// The code is only recorded. run_until does not stop on it; callers read it through
// requested_exit.
bool CliLoop::request_exit(int code) {
    std::lock_guard lock(m_mutex);
    m_exit = code;
    return true;
}

std::optional<int> CliLoop::requested_exit() const {
    std::lock_guard lock(m_mutex);
    return m_exit;
}

// Copying the name and payload into the task lets an event from any thread be shown later on the
// main thread, in order with answers.
void CliLoop::emit(std::string_view event, const OrderedJson& payload) noexcept {
    try {
        post_to_ui([this, name = std::string(event), payload] { show_event(name, payload); });
    } catch (...) {
        // A progress line that cannot be queued is dropped, as the window drops it.
    }
}

void CliLoop::show_event(const std::string& event, const OrderedJson& payload) {
    // A setup message first ends an open in-place bar, so the message starts on its own line.
    if (event == kSetupProgressEvent) {
        if (m_bar_open) {
            m_progress << "\n";
            m_bar_open = false;
        }
        m_progress << payload.value("message", std::string()) << "\n";
    } else if (event == kInstallProgressEvent) {
        std::string label = payload.value("product", std::string()) + " · " + payload.value("phase", std::string());
        const OrderedJson& percent = payload.contains("percent") ? payload["percent"] : OrderedJson(nullptr);
        // On a terminal the line is redrawn in place with a carriage return and erase-line. An
        // integer percent adds a 30-cell bar: 42% fills 42*30/100 = 12 cells.
        if (m_progress_is_terminal) {
            std::string bar;
            if (percent.is_number_integer()) {
                int filled = static_cast<int>(percent.get<long long>()) * 30 / 100;
                bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                      std::string(static_cast<std::size_t>(30 - filled), '-') + "] " +
                      std::to_string(percent.get<long long>()) + "% ";
            }
            m_progress << "\r\x1b[2K" << bar << label << std::flush;
            m_bar_open = true;
        } else {
            m_progress << label;
            if (percent.is_number_integer())
                m_progress << " " << percent.get<long long>() << "%";
            m_progress << "\n";
        }
    }
    m_progress.flush();
}

// done is checked before each wait, so the task that stores the answer ends the loop. Tasks run
// outside the lock, so they can post more tasks or emit events.
void CliLoop::run_until(const std::function<bool()>& done) {
    while (!done()) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return !m_tasks.empty(); });
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
    if (m_bar_open) {
        m_progress << "\n";
        m_bar_open = false;
    }
}

int run_cli(const std::vector<std::string>& args, CommandTable& table, CliLoop& loop, CliIo io) {
    bool json = false;
    std::vector<std::string> words;
    // --json and --help may appear anywhere among the arguments. --help prints usage and returns 0
    // at once, whatever else was given.
    for (const auto& arg : args) {
        if (arg == "--json")
            json = true;
        else if (arg == "--help" || arg == "-h") {
            io.out << kUsage;
            return 0;
        } else
            words.push_back(arg);
    }
    if (words.empty()) {
        io.err << kUsage;
        return 2;
    }
    auto name = command_name(words[0]);
    bool takes_operand = words[0] == "restore";
    // Only restore takes an operand, and an operand starting with "-" is a usage error instead of
    // a backup name.
    if (!name || words.size() > (takes_operand ? 2u : 1u) || (words.size() > 1 && words[1].starts_with("-"))) {
        io.err << kUsage;
        return 2;
    }

    Json call_args = Json::object();
    if (words[0] == "save-key") {
        auto raw = io.read_key();
        if (!raw) {
            io.err << "无法读取输入的 API Key。\n";
            return 1;
        }
        // The key is trimmed as the page trims it, and the raw input is then wiped.
        call_args["key"] = trim_like_page(*raw);
        secure_zero(*raw);
        call_args["confirmed"] = true;
    } else if (takes_operand && words.size() == 2) {
        call_args["name"] = words[1];
    }

    std::optional<CommandAnswer> answer;
    table.dispatch(*name, call_args, Reply([&answer](CommandAnswer a) { answer = std::move(a); }));
    // The copy held in the arguments is wiped once dispatch returns. run_until then waits until
    // the reply has set the answer.
    if (call_args.contains("key"))
        secure_zero(call_args["key"].get_ref<std::string&>());
    loop.run_until([&] { return answer.has_value(); });

    // An answer that is not a value prints its message to err and exits with 1.
    if (answer->kind != CommandAnswer::Kind::Value) {
        io.err << answer->message << "\n";
        return 1;
    }
    if (json)
        io.out << answer->value.dump() << "\n";
    else
        print_record(words[0], answer->value, io.out);
    io.out.flush();
    return 0;
}

}  // namespace zt
