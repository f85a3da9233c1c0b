/*
 * Tests the store that reads contact names from a folder of vCard files. It checks the order of
 * names across the top folder and its subfolders, and the skipping of broken cards and oversized
 * files with a printed line. It also checks the access answer for readable and missing folders,
 * stopping on an unreadable subfolder, and the default folder taken from XDG_DATA_HOME. Each test
 * gets its own temporary root, and the fixture writes the cards below it.
 */
#include "platform/contacts/VCardContactStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/base/PrintLine.h"

namespace fs = std::filesystem;

namespace zt {
namespace {

class VCardContactStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid plus the test name gives every test its own root, so tests never share files.
        root_ = fs::temp_directory_path() /
                ("zt-contacts-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ec;
        // One test removes every permission from "work". Restoring them first lets remove_all
        // delete that folder. Errors are ignored when it does not exist.
        fs::permissions(folder() / "work", fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }

    fs::path folder() const { return root_ / "contacts"; }

    void write(const fs::path& relative, const std::string& text) {
        fs::create_directories((folder() / relative).parent_path());
        // Binary mode keeps the CRLF line ends exactly as written.
        std::ofstream(folder() / relative, std::ios::binary) << text;
    }

    // The folder the tests use: a small address book as a desktop program
    // keeps it, with one broken card.
    void writeAddressBook() {
        write("b.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob\r\nEND:VCARD\r\n");
        // The third card holds a raw Latin-1 byte and must be skipped. The N-only card must yield
        // "Jan Nowak", and the ORG-only card yields no name at all.
        write("a.vcf",
              "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Anna Ma\r\n ria\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Zo=C3=AB\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ren\xE9\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Nowak;Jan;;;\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nORG:Nameless Ltd\r\nEND:VCARD\r\n");
        // Not a .vcf file, so Not A Contact must never appear. The upper-case .VCF below is still
        // read.
        write("notes.txt", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Not A Contact\r\nEND:VCARD\r\n");
        write("work/c.VCF", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Carl\r\nEND:VCARD\r\n");
        write("family/d.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dora\r\nEND:VCARD\r\n");
    }

    fs::path root_;
};

TEST_F(VCardContactStoreTest, FetchesNamesFolderFirstThenEachAddressBookInNameOrder) {
    writeAddressBook();
    // A card file over the cap is skipped with a line (sparse: no disk filled).
    write("huge.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Huge\r\nEND:VCARD\r\n");
    // The file grows past the cap by a single byte. The added part is a hole, so no real disk
    // space is used.
    fs::resize_file(folder() / "huge.vcf", kMaxVCardFileBytes + 1);
    VCardContactStore store([this] { return folder(); });
    PrintLineCapture capture;
    std::optional<std::string> error;
    auto names = store.fetchNames(error);
    EXPECT_FALSE(error);
    // Files in the top folder come first in name order (a.vcf, then b.vcf), then subfolders by
    // name (family before work). The folded FN joins into "Anna Maria".
    EXPECT_EQ(names, (std::vector<std::string>{"Anna Maria", "Zo\u00eb", "Jan Nowak", "Bob", "Dora", "Carl"}));
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"Skipping a broken contact card in " + (folder() / "a.vcf").string() +
                                            " at line 10: a name that is not valid UTF-8",
                                        "Skipping the contact file " + (folder() / "huge.vcf").string() +
                                            ": it holds more than 64 MB"}));
}

TEST_F(VCardContactStoreTest, ReadableFolderIsAuthorizedAndAccessIsGrantedOnAWorkerThread) {
    writeAddressBook();
    VCardContactStore store([this] { return folder(); });
    EXPECT_EQ(store.authorizationStatus(), ContactsAuthorizationStatus::authorized);

    std::mutex mutex;
    std::condition_variable answered;
    std::optional<bool> granted;
    // Starting with a value shows that the callback really cleared the error, rather than it never
    // being set.
    std::optional<std::string> error = "unset";
    std::thread::id answerThread;
    store.requestAccess([&](bool g, std::optional<std::string> e) {
        std::lock_guard lock(mutex);
        granted = g;
        error = std::move(e);
        answerThread = std::this_thread::get_id();
        answered.notify_all();
    });
    std::unique_lock lock(mutex);
    ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(5), [&] { return granted.has_value(); }));
    EXPECT_TRUE(*granted);
    EXPECT_FALSE(error);
    // The answer arrives on a worker thread, not on the thread that asked.
    EXPECT_NE(answerThread, std::this_thread::get_id());
}

TEST_F(VCardContactStoreTest, MissingFolderIsDeniedAndFetchReportsIt) {
    std::optional<bool> granted;
    std::optional<std::string> error;
    {
        VCardContactStore store([this] { return folder() / "missing"; });
        EXPECT_EQ(store.authorizationStatus(), ContactsAuthorizationStatus::denied);
        store.requestAccess([&](bool g, std::optional<std::string> e) {
            granted = g;
            error = std::move(e);
        });
    }  // the store waits for its answer
    ASSERT_TRUE(granted.has_value());
    EXPECT_FALSE(*granted);
    EXPECT_EQ(error, "the contacts folder " + (folder() / "missing").string() + " cannot be read");

    VCardContactStore store([this] { return folder() / "missing"; });
    std::optional<std::string> fetchError;
    EXPECT_TRUE(store.fetchNames(fetchError).empty());
    ASSERT_TRUE(fetchError);
    EXPECT_NE(fetchError->find((folder() / "missing").string()), std::string::npos);
}

TEST_F(VCardContactStoreTest, UnreadableAddressBookEndsTheFetchWithTheNamesSoFar) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    writeAddressBook();
    // With no permissions, "work" cannot be listed. It comes last in the order, so every name
    // before Carl is still returned along with an error.
    fs::permissions(folder() / "work", fs::perms::none);
    VCardContactStore store([this] { return folder(); });
    std::optional<std::string> error;
    auto names = store.fetchNames(error);
    EXPECT_EQ(names, (std::vector<std::string>{"Anna Maria", "Zo\u00eb", "Jan Nowak", "Bob", "Dora"}));
    ASSERT_TRUE(error);
    EXPECT_NE(error->find((folder() / "work").string()), std::string::npos);
}

TEST_F(VCardContactStoreTest, DefaultFolderIsTheUsersContactsFolder) {
    write("one.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Eve\r\nEND:VCARD\r\n");
    const char* old = std::getenv("XDG_DATA_HOME");
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    VCardContactStore store;
    std::optional<std::string> error;
    auto names = store.fetchNames(error);
    auto status = store.authorizationStatus();
    // The variable is restored before the checks, so a failed expectation cannot leave it pointing
    // at the temporary root.
    if (saved) {
        ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    EXPECT_EQ(status, ContactsAuthorizationStatus::authorized);
    EXPECT_EQ(names, std::vector<std::string>{"Eve"});
}

}  // namespace
}  // namespace zt
