/*
 * Turns a study's inputs into one flat list of scenarios, each with its scenario text, method
 * constants, name, seed and clock. load_study drives the work: a .toml input is parsed, its
 * factors are read into Factors and their levels multiplied out, one scenario per combination;
 * another input is taken byte for byte as a scenario file. Scenario names and the digest come
 * last, since they depend on the complete list. Failures travel as false plus a message, and the
 * first one ends the work. expand_to_folder writes a loaded design out as folders.
 */
#include "study/design.h"

// The parser's own build, without exceptions, as the project builds
// everything; the study file is its only user.
#define TOML_HEADER_ONLY 1
// Must stand before the include to take effect. With exceptions off, toml::parse returns a result
// that holds either the table or the error, which expand_study_text tests before it touches the
// table.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>

#include "scenario/method_params.h"
#include "summary/coverage_files.h"  // shortest_decimal

namespace {

std::string at_line(const std::string& file, int64_t line, const std::string& what) {
    return file + " line " + std::to_string(line) + ": " + what;
}

int64_t line_of(const toml::node& node) { return static_cast<int64_t>(node.source().begin.line); }

// Whether v has at most `places` decimals, as the scenario file's format
// writes it back.
bool has_decimals(double v, int places) {
    // A negative `places` asks only for a finite number, with no limit on decimals.
    if (places < 0) return std::isfinite(v);
    const double scale = std::pow(10.0, places);
    // The scaled value must be near a whole number, not equal to one, because decimals are rarely
    // exact in binary: 0.29 * 100 gives 28.999999999999996 and still counts as two decimals, while
    // 0.125 * 100 = 12.5 is half a unit away and fails.
    const double scaled = v * scale;
    return std::isfinite(v) &&
           std::fabs(scaled - std::round(scaled)) < 1e-7 * std::max(1.0, std::fabs(scaled));
}

// A factor's levels: one value, or a list of values.
struct Levels {
    // Pointers into the parsed tree, not copies: they hold only while the parse result lives.
    std::vector<const toml::node*> items;
    int64_t line = 1;
};

// Lets the readers treat `width = 6` and `width = [6, 8]` alike. An empty list gives no items,
// which each reader has to refuse itself, since a factor without levels would multiply the whole
// study down to nothing.
Levels levels_of(const toml::node& node) {
    Levels l;
    l.line = line_of(node);
    if (const toml::array* a = node.as_array()) {
        for (const toml::node& item : *a) l.items.push_back(&item);
    } else {
        l.items.push_back(&node);
    }
    return l;
}

// Checks values and collects levels, keeping the message of the failure. The readers append to
// `out` and do not clear it, so the caller drops the default level first; after a failure `out`
// may hold the levels read before the bad one.
struct Reader {
    std::string file;
    std::string error;

    // Returns false in every case, so that a reader can record the message and leave in one
    // statement.
    bool fail(const toml::node& node, const std::string& what) {
        error = at_line(file, line_of(node), what);
        return false;
    }

    bool numbers(const toml::node& node, const std::string& key, double low, double high,
                 int places, const std::string& range, std::vector<double>& out) {
        const Levels l = levels_of(node);
        if (l.items.empty()) return fail(node, key + " expected " + range + ", or a list of them");
        for (const toml::node* item : l.items) {
            const std::optional<double> v = item->value<double>();
            // The range test is written as a negated "inside", so that TOML's nan, for which each
            // comparison is false, is refused as well. is_number accepts integers and floats, so
            // `factor = 1` is as good as 1.0.
            if (!item->is_number() || !v || !(*v >= low && *v <= high) || !has_decimals(*v, places))
                return fail(*item, key + " expected " + range + ", or a list of them");
            out.push_back(*v);
        }
        return true;
    }

    bool integers(const toml::node& node, const std::string& key, int64_t low, int64_t high,
                  std::vector<int64_t>& out, bool full_allowed = false) {
        const Levels l = levels_of(node);
        const std::string range = "a whole number from " + std::to_string(low) + " to " +
                                  std::to_string(high) +
                                  (full_allowed ? " or \"full\" (width - 1)" : "");
        if (l.items.empty()) return fail(node, key + " expected " + range + ", or a list of them");
        for (const toml::node* item : l.items) {
            if (full_allowed && item->value<std::string>() == "full") {
                // -1 stands for "full" until the expansion knows the width. It cannot be mistaken
                // for a typed level as long as the key's lowest value is 0 or more, as it is for
                // history.
                out.push_back(-1);
                continue;
            }
            const std::optional<int64_t> v = item->value<int64_t>();
            // is_integer refuses a float even when its value is whole, so 6.0 is not a width.
            if (!item->is_integer() || !v || *v < low || *v > high)
                return fail(*item, key + " expected " + range + ", or a list of them");
            out.push_back(*v);
        }
        return true;
    }

    bool letters(const toml::node& node, const std::string& key, const char* a, const char* b,
                 std::vector<char>& out) {
        // Takes either case and stores the capital, which the rest of the code compares against:
        // "q" becomes 'Q'. Exactly one letter is accepted, so "QMP" is refused. `a` and `b` are
        // strings only for the message; their first character is what counts.
        const Levels l = levels_of(node);
        const std::string what =
            key + " expected \"" + a + "\" or \"" + b + "\", or a list of them";
        if (l.items.empty()) return fail(node, what);
        for (const toml::node* item : l.items) {
            const std::optional<std::string> v = item->value<std::string>();
            if (!v || v->size() != 1 ||
                (std::toupper(static_cast<unsigned char>((*v)[0])) != a[0] &&
                 std::toupper(static_cast<unsigned char>((*v)[0])) != b[0]))
                return fail(*item, what);
            out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>((*v)[0]))));
        }
        return true;
    }
};

// The factors of a study file, each with its levels.
struct Factors {
    // Each factor starts with one level, so a key missing from the study file multiplies the count
    // by 1 and contributes its default to each scenario. A reader that replaces a default must
    // leave at least one level behind.
    std::vector<char> method{'W'}, distribution{'P'};
    std::vector<int64_t> width{6}, history{0};
    std::vector<double> factor{1.0}, speed{1.0}, true_index{1.0};
    std::vector<std::vector<double>> expectancy{{1.0}};  // 1 value: every month; else 12
    std::vector<double> step_size{0.0};
    // Month 0 means no step; the study file can only give 1 to 12.
    std::vector<int64_t> step_month{0};
    // Lines kept for the checks that need several factors at once. Those run during the expansion,
    // when the parsed nodes are no longer at hand.
    int64_t step_line = 1, history_line = 1, expectancy_line = 1;
    // Constants: field pointer and levels, per method.
    struct Constant {
        // A pointer to member, so that the expansion can set whichever constant was named without
        // a case for each.
        double MethodParams::*field;
        std::vector<double> levels;
    };
    std::vector<Constant> qmp, telsar;
    std::vector<int64_t> seeds{1};
};

// Reads [qmp] or [telsar] into pairs of field and levels. The two tables of keys differ: the first
// has c1, c2, c4 and c5, the second c1 to c4, so a c3 under [qmp] is an error. The library keeps a
// table's keys sorted, so the order of the constants, and with it the order of the scenarios, does
// not depend on how the file lists them.
bool read_constants(Reader& r, const toml::node& node, const std::string& section,
                    std::vector<Factors::Constant>& out) {
    const toml::table* t = node.as_table();
    if (t == nullptr) return r.fail(node, "[" + section + "] expected a table of constants");
    struct Known {
        const char* key;
        double MethodParams::*field;
    };
    static const Known qmp_keys[] = {{"c1", &MethodParams::qmp_c1},
                                     {"c2", &MethodParams::qmp_c2},
                                     {"c4", &MethodParams::qmp_c4},
                                     {"c5", &MethodParams::qmp_c5}};
    static const Known telsar_keys[] = {{"c1", &MethodParams::telsar_c1},
                                        {"c2", &MethodParams::telsar_c2},
                                        {"c3", &MethodParams::telsar_c3},
                                        {"c4", &MethodParams::telsar_c4}};
    const bool qmp = section == "qmp";
    for (auto&& [key, value] : *t) {
        const Known* found = nullptr;
        for (const Known& k :
             qmp ? std::span<const Known>(qmp_keys) : std::span<const Known>(telsar_keys))
            if (key.str() == k.key) found = &k;
        if (found == nullptr)
            return r.fail(
                value, "[" + section + "] has no constant '" + std::string(key.str()) +
                           (qmp ? "'; expected c1, c2, c4 or c5" : "'; expected c1, c2, c3 or c4"));
        Factors::Constant c{found->field, {}};
        // Places of -1 lifts the limit on decimals. The wide bounds still shut out infinities and
        // nan.
        if (!r.numbers(value, section + "." + std::string(key.str()), -1e300, 1e300, -1, "a number",
                       c.levels))
            return false;
        out.push_back(std::move(c));
    }
    return true;
}

// Goes through the keys that are present and replaces the default of each. A key that is not known
// is an error rather than ignored, so a misspelt factor cannot quietly run with its default. Only
// checks on one factor by itself are made here; those between factors wait for expand_study_text.
bool read_factors(Reader& r, const toml::table& root, Factors& f) {
    for (auto&& [key, value] : root) {
        const std::string k(key.str());
        bool ok = true;
        if (k == "method") {
            f.method.clear();
            ok = r.letters(value, k, "Q", "W", f.method);
        } else if (k == "distribution") {
            f.distribution.clear();
            ok = r.letters(value, k, "P", "G", f.distribution);
        } else if (k == "width") {
            f.width.clear();
            ok = r.integers(value, k, 1, 12, f.width);
        } else if (k == "history") {
            f.history.clear();
            f.history_line = line_of(value);
            // 11 is the most that the widest window, 12, allows. Whether a level fits each width
            // is checked in the expansion, as the width may not have been read yet.
            ok = r.integers(value, k, 0, 11, f.history, true);
        } else if (k == "factor") {
            f.factor.clear();
            // The limits on decimals here and for speed and true_index match the formats in
            // sim_text (%5.3lf, %3.1lf, %6.2lf). A finer value would be rounded in the scenario
            // text, and the run would then differ from the level the study names.
            ok = r.numbers(value, k, 0.001, 1.0, 3,
                           "a number from 0.001 to 1 with at most 3 decimals", f.factor);
        } else if (k == "speed") {
            f.speed.clear();
            ok = r.numbers(value, k, 0.0, 2.0, 1, "a number from 0 to 2 with at most 1 decimal",
                           f.speed);
        } else if (k == "true_index") {
            f.true_index.clear();
            ok = r.numbers(value, k, 0.1, 6.0, 2, "a number from 0.1 to 6 with at most 2 decimals",
                           f.true_index);
        } else if (k == "expectancy") {
            f.expectancy.clear();
            f.expectancy_line = line_of(value);
            const std::string what =
                "expectancy expected a number of 0 or more with at most 2 decimals (every month), "
                "a list "
                "of 12 such numbers in a list (one a month), or a list of these";
            // The depth of the lists decides the meaning. `5` is one level for every month, `[5,
            // 6]` is two such levels, and `[[...]]` with twelve numbers inside is one level with a
            // value per month. Twelve numbers in a flat list are therefore twelve levels, not
            // twelve months.
            for (const toml::node* item : levels_of(value).items) {
                std::vector<double> months;
                if (item->is_array()) {
                    if (!r.numbers(*item, k, 0.0, 1e9, 2,
                                   "12 numbers of 0 or more with at most 2 decimals", months))
                        return false;
                    if (months.size() != 12)
                        return r.fail(*item, "expectancy expected 12 months in a list, found " +
                                                 std::to_string(months.size()));
                } else {
                    const std::optional<double> v = item->value<double>();
                    if (!item->is_number() || !v || !(*v >= 0.0) || !has_decimals(*v, 2))
                        return r.fail(*item, what);
                    months.push_back(*v);
                }
                f.expectancy.push_back(std::move(months));
            }
            // Reached for `expectancy = []`, where the loop had nothing to refuse.
            if (f.expectancy.empty()) return r.fail(value, what);
        } else if (k == "step") {
            const toml::table* t = value.as_table();
            if (t == nullptr) return r.fail(value, "[step] expected a table with size and month");
            f.step_line = line_of(value);
            bool size = false, month = false;
            for (auto&& [sk, sv] : *t) {
                if (sk.str() == "size") {
                    f.step_size.clear();
                    size = true;
                    // The upper end is the largest step the true index can take, from 0.1 to 6, a
                    // factor of 60. The smallest, from 6 to 0.1, is about 0.017 and lies above the
                    // lower end. Whether the product fits is checked in the expansion, for each
                    // pair of index and step.
                    if (!r.numbers(sv, "step.size", 0.01, 60.0, -1,
                                   "a number above 0 (the true index's factor)", f.step_size))
                        return false;
                } else if (sk.str() == "month") {
                    f.step_month.clear();
                    month = true;
                    if (!r.integers(sv, "step.month", 1, 12, f.step_month)) return false;
                } else {
                    return r.fail(sv, "[step] has no key '" + std::string(sk.str()) +
                                          "'; expected size or month");
                }
            }
            // One without the other would leave a default in force: a month alone would multiply
            // the index by 0, and a size alone would have no month to start in.
            if (!size || !month) return r.fail(value, "[step] expected both size and month");
        } else if (k == "qmp" || k == "telsar") {
            ok = read_constants(r, value, k, k == "qmp" ? f.qmp : f.telsar);
        } else if (k == "seeds") {
            f.seeds.clear();
            // Seeds come either as a list or as a table of count and base: count = 3 with base =
            // 10 gives 10, 11 and 12. Both forms keep each seed from 1 to 32767, which fits the
            // 16-bit seed of a Scenario.
            if (const toml::table* t = value.as_table()) {
                std::optional<int64_t> count, base;
                for (auto&& [sk, sv] : *t) {
                    if (sk.str() == "count") count = sv.value<int64_t>();
                    else if (sk.str() == "base") base = sv.value<int64_t>();
                    else
                        return r.fail(sv, "[seeds] has no key '" + std::string(sk.str()) +
                                              "'; expected count and base");
                }
                if (!count || !base || *count < 1 || *base < 1 || *base + *count - 1 > 32767)
                    return r.fail(
                        value,
                        "[seeds] expected count and base, whole numbers of 1 or more with "
                        "base + count - 1 at most 32767");
                for (int64_t s = 0; s < *count; ++s) f.seeds.push_back(*base + s);
            } else {
                ok = r.integers(value, "seeds", 1, 32767, f.seeds);
            }
        } else {
            return r.fail(value,
                          "unknown key '" + k +
                              "'; expected method, distribution, width, history, factor, speed, "
                              "expectancy, true_index, seeds, [step], [qmp] or [telsar]");
        }
        if (!ok) return false;
    }
    return true;
}

// Inputs are small text files: a scenario file has at most 53 lines.
constexpr std::uintmax_t input_bytes_max = 16u << 20;

// `ok` tells success from failure, since an empty file is read successfully and returns the same
// empty string. It is cleared first, so that each early return counts as a failure.
std::string file_bytes(const std::string& path, bool& ok, std::string& error) {
    ok = false;
    std::error_code ec;
    // Tested before opening, because opening a named pipe would wait for a writer.
    if (!std::filesystem::is_regular_file(path, ec)) {
        error =
            path + (std::filesystem::exists(path, ec) ? ": not a regular file" : ": no such file");
        return {};
    }
    if (std::filesystem::file_size(path, ec) > input_bytes_max) {
        error = path + ": larger than 16 MiB, too large for a study or scenario file";
        return {};
    }
    // Binary mode keeps the bytes as they are on disk, line ends included; they are hashed into
    // the digest and written out again by expand_to_folder.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read: " + std::strerror(errno);
        return {};
    }
    std::ostringstream s;
    s << in.rdbuf();
    ok = true;
    return s.str();
}

std::string lower(std::string s) {
    // tolower is defined only for unsigned char values and EOF, so a plain char that is negative
    // has to be converted first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One field of a 64-bit FNV-1a hash: each byte is xored in, then the product wraps around modulo
// 2^64. The state `h` is carried from field to field, so their order matters. Without the extra
// byte at the end, the fields "ab", "c" would hash like "a", "bc".
void fnv(uint64_t& h, const std::string& bytes) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    h ^= 0xff;  // keeps the fields apart
    h *= 1099511628211ull;
}

// Parses a scenario file's seed line as the dialogue does ("%d").
int32_t sim_seed(const std::string& sim) {
    // The seed is on the third line, after method and distribution, so two line ends are skipped.
    // A text with fewer lines, or with no number there, gives 0, which load_study treats as a seed
    // to be filled in.
    size_t a = sim.find('\n');
    if (a != std::string::npos) a = sim.find('\n', a + 1);
    if (a == std::string::npos) return 0;
    // When the third line has no line end, find returns npos and the length comes out larger than
    // the text, which substr cuts at the end. The words after the number do not disturb %d.
    const std::string line = sim.substr(a + 1, sim.find('\n', a + 1) - a - 1);
    int v = 0;
    if (std::sscanf(line.c_str(), "%d", &v) != 1) return 0;
    return v;
}

}  // namespace

// Writes the answers in the order in which the dialogue fills its settings, one per line, then the
// periods from the oldest history to the last plotted month. `entered` and `true_index` must be
// equally long. At most this is 7 settings and 23 periods of two lines each, 53 lines.
std::string sim_text(const SimSettings& s) {
    std::string out;
    char line[128];
    auto add = [&](int n) {
        // snprintf returns the length it wanted, which can exceed the buffer, or a negative value
        // on error. Limiting it to 127 keeps append inside `line`, and a negative count adds
        // nothing.
        out.append(line, static_cast<size_t>(std::max(0, std::min<int>(n, sizeof line - 1))));
    };
    add(std::snprintf(line, sizeof line, "%c       ...Moving Aaverage Type, QMP or TELSAR\n",
                      s.method));
    add(std::snprintf(line, sizeof line, "%c       ...Distribution, Gamma or Poisson\n",
                      s.distribution));
    add(std::snprintf(line, sizeof line, "%d       ...Startup SEED\n", static_cast<int>(s.seed)));
    add(std::snprintf(line, sizeof line, "%d       ...Window Width\n", s.window_width));
    add(std::snprintf(line, sizeof line, "%5.3lf   ...Expectancy Factor\n", s.expectancy_factor));
    add(std::snprintf(line, sizeof line, "%3.1lf     ...Audible Signaling\n", s.signal_speed));
    add(std::snprintf(line, sizeof line, "%d       ...History Periods\n", s.history_count));
    for (size_t k = 0; k < s.entered.size(); ++k) {
        // As the dialogue and the chart write a period: the limited
        // expectancy back over the factor, and no true index for an
        // expectancy of 0.
        double expectancy = s.entered[k] * s.expectancy_factor;
        limit_period_value(expectancy, expectancy_min, expectancy_max);
        // An entered 5 with factor 0.5 is limited as 2.5 and written as 5.00, since the file
        // carries the value before the factor.
        add(std::snprintf(line, sizeof line, "%6.2lf\n", expectancy / s.expectancy_factor));
        // The number of lines depends on the value: a period of expectancy 0 takes one line,
        // another takes two. Writing the index regardless would shift each later answer by one
        // line.
        if (expectancy > 0.0) add(std::snprintf(line, sizeof line, "%6.2lf\n", s.true_index[k]));
    }
    return out;
}

std::string qmp_params_text(const MethodParams& p) {
    return shortest_decimal(p.qmp_c1) + "\n" + shortest_decimal(p.qmp_c2) + "\n0\n" +
           shortest_decimal(p.qmp_c4) + "\n" + shortest_decimal(p.qmp_c5) + "\n0\n1.0\n";
}

std::string telsar_params_text(const MethodParams& p) {
    return shortest_decimal(p.telsar_c1) + "\n" + shortest_decimal(p.telsar_c2) + "\n" +
           shortest_decimal(p.telsar_c3) + "\n" + shortest_decimal(p.telsar_c4) + "\n1.0\n";
}

// Appends the scenarios of one study file to the design, which may already hold those of earlier
// inputs. They come without names; load_study gives those. On failure, scenarios made before the
// error stay in the list, so the caller must discard the design.
bool expand_study_text(const std::string& file, const std::string& text, StudyDesign& design,
                       std::string& error) {
    // Owns the tree that the readers look into. Factors copies the values out, so nothing refers
    // to the tree once read_factors is done.
    toml::parse_result parsed = toml::parse(std::string_view(text), std::string_view(file));
    if (!parsed) {
        const toml::parse_error& e = parsed.error();
        error = at_line(file, static_cast<int64_t>(e.source().begin.line),
                        std::string(e.description()));
        return false;
    }
    Reader r{file, {}};
    Factors f;
    if (!read_factors(r, parsed.table(), f)) {
        error = r.error;
        return false;
    }

    // Count first, so that a study too large for memory is refused at once.
    auto constant_product = [](const std::vector<Factors::Constant>& cs) {
        // Starting at 1 makes a method without constants count as one combination. Three levels of
        // c1 and two of c2 give 6. Counting in double avoids the wraparound an integer product
        // could have.
        double n = 1.0;
        for (const auto& c : cs) n *= static_cast<double>(c.levels.size());
        return n;
    };
    double per_method = 0.0;
    // Added, not multiplied, because each method varies only its own constants: with 3 levels
    // under [qmp], none under [telsar] and both methods, there are 3 + 1 = 4 combinations.
    for (char m : f.method) per_method += constant_product(m == 'Q' ? f.qmp : f.telsar);
    const double count =
        per_method * static_cast<double>(f.distribution.size() * f.width.size() * f.history.size() *
                                         f.factor.size() * f.speed.size() * f.expectancy.size() *
                                         f.true_index.size() * f.step_month.size() *
                                         f.step_size.size() * f.seeds.size());
    // The scenarios of earlier inputs count towards the limit too, though the message gives this
    // file's own number.
    if (count + static_cast<double>(design.scenarios.size()) >
        static_cast<double>(study_scenarios_max)) {
        error = file + ": the study expands to " + std::to_string(static_cast<int64_t>(count)) +
                " scenarios; at most " + std::to_string(study_scenarios_max) + " are allowed";
        return false;
    }

    // Multiplies the factors out. The seed varies fastest, then the constants, then the step, so
    // the scenarios that differ only in their seed stand next to each other. The order decides the
    // numbered names and the digest, so changing the nesting changes both.
    for (char method : f.method) {
        const auto& constants = method == 'Q' ? f.qmp : f.telsar;
        size_t constant_combinations = 1;
        for (const auto& c : constants) constant_combinations *= c.levels.size();
        for (char distribution : f.distribution)
            for (int64_t width : f.width)
                for (int64_t history_level : f.history)
                    for (double factor : f.factor)
                        for (double speed : f.speed)
                            for (const std::vector<double>& months : f.expectancy)
                                for (double base_index : f.true_index)
                                    for (int64_t step_month : f.step_month)
                                        for (double step_size : f.step_size)
                                            for (size_t combination = 0;
                                                 combination < constant_combinations; ++combination)
                                                for (int64_t seed : f.seeds) {
                                                    // Resolves "full" for this width: 5 for a width of
                                                    // 6.
                                                    const int64_t history = history_level < 0
                                                                                ? width - 1
                                                                                : history_level;
                                                    // A single pair that does not fit refuses the whole
                                                    // study rather than being left out: widths 3 and 6
                                                    // with a history of 5 fail at width 3.
                                                    if (history > width - 1) {
                                                        error = at_line(
                                                            file, f.history_line,
                                                            "history expected at most width - 1 (" +
                                                                std::to_string(width - 1) +
                                                                " for width " +
                                                                std::to_string(width) +
                                                                "), found " +
                                                                std::to_string(history));
                                                        return false;
                                                    }
                                                    SimSettings s;
                                                    s.method = method;
                                                    s.distribution = distribution;
                                                    s.seed = static_cast<int32_t>(seed);
                                                    s.window_width = static_cast<int16_t>(width);
                                                    s.expectancy_factor = factor;
                                                    s.signal_speed = speed;
                                                    s.history_count = static_cast<int16_t>(history);
                                                    // Runs over the history and then the 12 plotted
                                                    // months. With a history of 3, k goes from 0 to 14
                                                    // and the month from -3 to 11. A list of twelve
                                                    // expectancies has no values for the history, so its
                                                    // periods take the first month's.
                                                    for (int64_t k = 0; k < history + 12; ++k) {
                                                        const int64_t month =
                                                            k - history;  // 0-based plotted month;
                                                                          // history < 0
                                                        const double entered =
                                                            months.size() == 1
                                                                ? months[0]
                                                                : months[static_cast<size_t>(
                                                                      std::max<int64_t>(month, 0))];
                                                        // Refused here because sim_text would otherwise
                                                        // limit the value, and the scenario would no longer
                                                        // carry the expectancy the study asks for.
                                                        if (entered * factor > expectancy_max) {
                                                            error = at_line(
                                                                file, f.expectancy_line,
                                                                "expectancy expected at most 999 "
                                                                "after the factor, found " +
                                                                    shortest_decimal(entered) +
                                                                    " x " +
                                                                    shortest_decimal(factor));
                                                            return false;
                                                        }
                                                        // The step month counts from 1 and `month` from 0,
                                                        // so a step in month 4 acts from month index 3 to
                                                        // the last. History periods have a negative index
                                                        // and keep the base value, even for a step in month
                                                        // 1.
                                                        double index = base_index;
                                                        if (step_month > 0 &&
                                                            month >= step_month - 1)
                                                            index = base_index * step_size;
                                                        // Base and step may each be valid while their
                                                        // product is not: 1.25 x 1.5 = 1.875 needs three
                                                        // decimals and is refused, because the scenario text
                                                        // holds two.
                                                        if (!(index >= true_index_min &&
                                                              index <= true_index_max) ||
                                                            !has_decimals(index, 2)) {
                                                            error = at_line(
                                                                file, f.step_line,
                                                                "the true index after the step "
                                                                "expected a number from 0.1 to 6 "
                                                                "with at "
                                                                "most 2 decimals, found " +
                                                                    shortest_decimal(base_index) +
                                                                    " x " +
                                                                    shortest_decimal(step_size));
                                                            return false;
                                                        }
                                                        s.entered.push_back(entered);
                                                        // Clears the binary remainder of the multiplication:
                                                        // 1.1 x 1.1 comes out slightly above 1.21 and is
                                                        // stored as the nearest value to 1.21.
                                                        s.true_index.push_back(
                                                            std::round(index * 100.0) / 100.0);
                                                    }
                                                    StudyScenario sc;
                                                    sc.from_study_file = true;
                                                    sc.seed = static_cast<int32_t>(seed);
                                                    // The clock is a fixed number instead of the time of
                                                    // day, so that the scenario comes out the same on
                                                    // each expansion. Seeds from a study file are at
                                                    // least 1.
                                                    sc.calendar_seconds = seed;
                                                    sc.step_month =
                                                        static_cast<int16_t>(step_month);
                                                    // Without a step the size is set to 0, together with
                                                    // month 0.
                                                    sc.step_size = step_month > 0 ? step_size : 0.0;
                                                    // Reads the combination number as digits, one per
                                                    // constant, each with as many values as that
                                                    // constant has levels. With 3 and 2 levels,
                                                    // combination 5 gives 5 % 3 = 2, then 5 / 3 = 1 and
                                                    // 1 % 2 = 1: the third level of the first constant
                                                    // and the second of the other. Constants the file
                                                    // does not name keep their starting value.
                                                    size_t rest = combination;
                                                    for (const auto& c : constants) {
                                                        sc.params.*c.field =
                                                            c.levels[rest % c.levels.size()];
                                                        rest /= c.levels.size();
                                                    }
                                                    // The text stays empty when the study sets no
                                                    // constants for this method, and expand_to_folder
                                                    // then writes no parameter file.
                                                    if (!constants.empty()) {
                                                        if (method == 'Q')
                                                            sc.qmp_params =
                                                                qmp_params_text(sc.params);
                                                        else
                                                            sc.telsar_params =
                                                                telsar_params_text(sc.params);
                                                    }
                                                    sc.sim = sim_text(s);
                                                    design.scenarios.push_back(std::move(sc));
                                                }
    }
    return true;
}

// Loads all inputs in the given order, then names and numbers the scenarios and computes the
// digest. The design is emptied first; after a failure it may be partly filled and must not be
// used.
bool load_study(const std::vector<std::string>& inputs, StudyDesign& design, std::string& error) {
    design = StudyDesign{};
    design.inputs = inputs;
    if (inputs.empty()) {
        error = "no study file or scenario file given";
        return false;
    }
    for (const std::string& input : inputs) {
        bool ok = false;
        const std::string bytes = file_bytes(input, ok, error);
        if (!ok) return false;
        const std::filesystem::path path(input);
        // The extension decides how an input is read, in either case: "A.TOML" is a study file
        // too.
        if (lower(path.extension().string()) == ".toml") {
            if (!expand_study_text(input, bytes, design, error)) return false;
            continue;
        }
        if (static_cast<int64_t>(design.scenarios.size()) >= study_scenarios_max) {
            error = input + ": more than " + std::to_string(study_scenarios_max) + " scenarios";
            return false;
        }
        // The name is made from the first 8 characters of the file name without its extension,
        // with anything but letters, digits, '_' and '-' replaced: "my run.v2.sim" becomes
        // "my_run_v". Shortened names can coincide, which is settled after the loop.
        StudyScenario sc;
        sc.sim = bytes;
        // A name goes into the table and names a folder of --expand.
        for (char c : path.stem().string().substr(0, 8))
            sc.name +=
                std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' ? c : '_';
        // Parameter files are looked for beside the scenario file, so inputs from different
        // folders can each bring their own constants.
        const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
        double speed = 0.0;
        const std::string qmp = (folder / method_params_file_name('Q')).string();
        const std::string telsar = (folder / method_params_file_name('W')).string();
        // A missing parameter file is no error: its text stays empty. One that exists is kept both
        // as bytes, for the digest and the expansion, and as values in `params`.
        if (std::filesystem::exists(qmp)) {
            sc.qmp_params = file_bytes(qmp, ok, error);
            if (!ok) return false;
            read_method_params_file(qmp.c_str(), 'Q', sc.params, speed);
        }
        if (std::filesystem::exists(telsar)) {
            sc.telsar_params = file_bytes(telsar, ok, error);
            if (!ok) return false;
            read_method_params_file(telsar.c_str(), 'W', sc.params, speed);
        }
        sc.seed = sim_seed(bytes);
        design.scenarios.push_back(std::move(sc));
    }

    // Names and clocks, once the count is known. A scenario file's seed of 0
    // takes the clock, which is set to its number in the study, so that the
    // study repeats.
    const size_t n = design.scenarios.size();
    // At least three digits, and more once the study needs them: 999 scenarios give s001 to s999,
    // 1000 give s0001 to s1000. Equal lengths make the numbered names sort in study order.
    int digits = 3;
    while (digits < 7 && static_cast<double>(n) >= std::pow(10.0, digits)) ++digits;
    std::vector<std::string> taken;
    for (size_t i = 0; i < n; ++i) {
        StudyScenario& sc = design.scenarios[i];
        std::string numbered = std::to_string(i + 1);
        numbered =
            "s" +
            std::string(
                static_cast<size_t>(std::max<int>(0, digits - static_cast<int>(numbered.size()))),
                '0') +
            numbered;
        // Compared without regard to case, because names differing only in case would be the same
        // folder on some file systems. The first scenario to use a name keeps it: after "run", a
        // second scenario called "RUN" in place 2 becomes s002.
        bool clash = sc.name.empty();
        for (const std::string& t : taken) clash = clash || lower(t) == lower(sc.name);
        if (sc.from_study_file || clash) sc.name = numbered;
        taken.push_back(sc.name);
        if (!sc.from_study_file) {
            // Stays within 1 to 32767 for any place in the list: the first scenario gets 1, and
            // place 32768 starts again at 1. Only the record is changed; the scenario text keeps
            // its 0.
            if (sc.seed == 0) sc.seed = static_cast<int32_t>(i % 32767) + 1;
            // A negative seed is kept, but the clock then is 1.
            sc.calendar_seconds = sc.seed > 0 ? sc.seed : 1;
        }
    }
    // Starts from FNV's 64-bit offset basis. Names, texts, clocks and steps all go in, in list
    // order, so reordering the inputs changes the digest as surely as editing them.
    uint64_t h = 14695981039346656037ull;
    for (const StudyScenario& sc : design.scenarios) {
        fnv(h, sc.name);
        fnv(h, sc.sim);
        fnv(h, sc.qmp_params);
        fnv(h, sc.telsar_params);
        fnv(h, std::to_string(sc.calendar_seconds));
        // The slash keeps the two numbers apart within the one field.
        fnv(h, shortest_decimal(sc.step_size) + "/" + std::to_string(sc.step_month));
    }
    design.digest = h;
    return true;
}

// Gives each scenario a folder of its name, holding its scenario file and the parameter files it
// has. The design must come from a successful load_study, which sets the names. Files already
// there are overwritten, and an error stops the work with the earlier folders left in place.
bool expand_to_folder(const StudyDesign& design, const std::string& dir, std::string& error) {
    std::error_code ec;
    for (const StudyScenario& sc : design.scenarios) {
        const std::filesystem::path folder = std::filesystem::path(dir) / sc.name;
        // A folder that already exists is not an error here, so a design can be expanded into the
        // same place again.
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            error = "cannot create " + folder.string() + ": " + ec.message();
            return false;
        }
        const std::pair<std::string, const std::string*> files[] = {
            {sc.name + ".sim", &sc.sim},
            {method_params_file_name('Q'), &sc.qmp_params},
            {method_params_file_name('W'), &sc.telsar_params}};
        for (const auto& [name, bytes] : files) {
            // An empty parameter text means the scenario has none, so no file is made for it. The
            // scenario file is written even when it is empty.
            if (bytes->empty() && name != sc.name + ".sim") continue;
            const std::string path = (folder / name).string();
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << *bytes;
            // Closed before the test, because buffered bytes may reach the disk only now, and a
            // full disk would show up no earlier.
            out.close();
            if (!out) {
                error = "cannot write " + path;
                return false;
            }
        }
    }
    return true;
}
