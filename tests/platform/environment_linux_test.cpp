/*
 * Checks that LinuxEnvironment takes the home folder from HOME when it is set and otherwise from
 * the current user's passwd entry, and that get tells an empty variable from an unset one.
 * ScopedVariable puts the process environment back afterwards.
 */
#include "platform/linux/environment_linux.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace zt::platform {
namespace {

// Restores one environment variable when the test ends, pass or fail.
class ScopedVariable {
public:
    // The value is copied at construction, before the test alters it; an unset variable leaves
    // m_saved empty, so the destructor unsets the variable rather than setting it.
    explicit ScopedVariable(const char* name) : m_name(name) {
        if (const char* v = std::getenv(name))
            m_saved = v;
    }
    ~ScopedVariable() {
        if (m_saved)
            setenv(m_name, m_saved->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_saved;
};

TEST(LinuxEnvironment, HomeComesFromHomeThenFromThePasswdEntry) {
    ScopedVariable saved("HOME");
    LinuxEnvironment env;
    setenv("HOME", "/srv/someone", 1);
    EXPECT_EQ(env.home_folder().value(), "/srv/someone");

    // With HOME gone, the expected value is read independently from the passwd database for the
    // real user ID.
    unsetenv("HOME");
    passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(env.home_folder().value(), entry->pw_dir);
}

TEST(LinuxEnvironment, TellsAnEmptyVariableFromAnUnsetOne) {
    ScopedVariable saved("ZT_TEST_VARIABLE");
    LinuxEnvironment env;
    unsetenv("ZT_TEST_VARIABLE");
    EXPECT_FALSE(env.get("ZT_TEST_VARIABLE").has_value());
    setenv("ZT_TEST_VARIABLE", "", 1);
    EXPECT_EQ(env.get("ZT_TEST_VARIABLE").value(), "");
}

}  // namespace
}  // namespace zt::platform
