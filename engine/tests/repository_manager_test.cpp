/*
 * Drives LocalRepositoryManager against real git repositories served over HTTPS on the loopback
 * address. The fixture builds each course as a working tree under work/, commits it with the git
 * command line and bare-clones it into served/. A Python script serves that folder through git
 * http-backend, behind a freshly made self-signed certificate that libgit2 is told to trust.
 * TMPDIR points at a folder inside the test root, so each test can check that the manager leaves
 * no temporary clone behind. Tests inspect the library folder directly: managed_courses/<id> for
 * clones and .vantu/repositories/<name>.json for records.
 */
#include "vantu/repository_manager.hpp"

#include <git2.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vantu/process.hpp"
#include "vantu/temp_dir.hpp"

// posix_spawnp needs the environment as an explicit array; passing this one lets the server
// inherit PATH and the rest.
extern char** environ;

namespace vantu::repository_manager {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes unchanged, so records can be compared exactly with the expected
// text.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates missing parent folders first, so nested paths such as lesson/notes.md can be written in
// one call.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The first element is the program and the rest are its arguments; stderr is captured so that a
// failing git or openssl command explains itself in the test output.
void run_or_fail(std::vector<std::string> args) {
  std::string program = args.front();
  args.erase(args.begin());
  auto out =
      process::run({.program = program, .args = args, .stderr_mode = process::Stream::Capture});
  ASSERT_TRUE(out.has_value()) << out.error().display_alternate();
  ASSERT_TRUE(out->status.success()) << program << ": " << out->stderr_bytes;
}

// A TLS server on 127.0.0.1 with git's own smart-HTTP back end behind it, serving the
// repositories under one folder. It never outlives its test by much.
constexpr const char* kServer = R"PY(
import http.server, os, ssl, subprocess, sys, threading, time

root, cert, key, port_file = sys.argv[1:5]

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().strip().split(b";")[0], 16)
                if size == 0:
                    self.rfile.readline()
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def backend(self):
        path, _, query = self.path.partition("?")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "GIT_PROJECT_ROOT": root,
               "GIT_HTTP_EXPORT_ALL": "1", "REQUEST_METHOD": self.command,
               "PATH_INFO": path, "QUERY_STRING": query, "REMOTE_ADDR": "127.0.0.1",
               "CONTENT_TYPE": self.headers.get("Content-Type", "")}
        if self.headers.get("Git-Protocol"):
            env["GIT_PROTOCOL"] = self.headers["Git-Protocol"]
        data = self.body() if self.command == "POST" else b""
        env["CONTENT_LENGTH"] = str(len(data))
        out = subprocess.run(["git", "http-backend"], input=data, env=env,
                             capture_output=True).stdout
        head, _, payload = out.partition(b"\r\n\r\n")
        status, headers = 200, []
        for line in head.split(b"\r\n"):
            name, _, value = line.decode("latin-1").partition(":")
            if name.lower() == "status":
                status = int(value.strip().split()[0])
            elif name:
                headers.append((name, value.strip()))
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    do_GET = backend
    do_POST = backend

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
time.sleep(120)
)PY";

class RepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The records folder below .vantu is not made here; tests that need it before opening create
    // it themselves.
    fs::create_directories(library() / ".vantu");
    fs::create_directories(served());
    fs::create_directories(tmp());
    // Every temporary directory of the manager lands here, so the test sees it go.
    const char* old_tmp = std::getenv("TMPDIR");
    // The previous value, or its absence, is kept so that TearDown can restore or unset it
    // exactly.
    old_tmpdir_ = old_tmp ? std::optional<std::string>(old_tmp) : std::nullopt;
    setenv("TMPDIR", tmp().c_str(), 1);
    // libgit2 must be initialised before git_libgit2_opts or the manager uses it; TearDown
    // balances this with shutdown.
    git_libgit2_init();
  }

  void TearDown() override {
    // Otherwise the script would sleep on for its full 120 seconds; waitpid reaps it so no zombie
    // is left.
    if (server_pid_ > 0) {
      ::kill(server_pid_, SIGTERM);
      ::waitpid(server_pid_, nullptr, 0);
    }
    git_libgit2_shutdown();
    if (old_tmpdir_) {
      setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  fs::path library() const { return root_ / "library"; }
  fs::path served() const { return root_ / "served"; }
  fs::path tmp() const { return root_ / "tmp"; }
  fs::path managed(const std::string& id) const { return library() / "managed_courses" / id; }
  // record("") names the records folder itself, which several tests create, empty or check.
  fs::path record(const std::string& name) const {
    return library() / ".vantu" / "repositories" / name;
  }

  // A served repository holding the given files, one commit.
  void make_repo(const std::string& name,
                 const std::vector<std::pair<std::string, std::string>>& files) {
    // The working tree stays under work/<name> so that commit and push_change can use it later;
    // the server sees only the bare copy under served().
    fs::path work = root_ / "work" / name;
    run_or_fail({"git", "init", "-q", "-b", "main", work.string()});
    for (const auto& [file, text] : files) write_file(work / file, text);
    commit(name, "first");
    run_or_fail({"git", "clone", "-q", "--bare", work.string(), (served() / name).string()});
  }

  void commit(const std::string& name, const std::string& message) {
    fs::path work = root_ / "work" / name;
    run_or_fail({"git", "-C", work.string(), "add", "-A"});
    // The identity is passed with -c, so commits succeed without any user git configuration.
    run_or_fail({"git", "-C", work.string(), "-c", "user.name=Tutor", "-c",
                 "user.email=tutor@example.org", "commit", "-q", "-m", message});
  }

  void push_change(const std::string& name, const std::string& file, const std::string& text) {
    write_file(root_ / "work" / name / file, text);
    commit(name, "change");
    // Pushing main to the bare repository makes the new content visible to the next clone or
    // update.
    run_or_fail({"git", "-C", (root_ / "work" / name).string(), "push", "-q",
                 (served() / name).string(), "main"});
  }

  // Starts the HTTPS server with a fresh test certificate that libgit2 trusts in this
  // process only.
  void start_server() {
    fs::path cert = root_ / "cert.pem", key = root_ / "key.pem", port = root_ / "port";
    run_or_fail({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                 "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key.string(), "-out",
                 cert.string(), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                 "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1"});
    ASSERT_EQ(git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, cert.c_str(), nullptr), 0);
    write_file(root_ / "server.py", kServer);
    std::vector<std::string> args = {"python3",         (root_ / "server.py").string(),
                                     served().string(), cert.string(),
                                     key.string(),      port.string()};
    // posix_spawnp takes mutable char pointers ending in a null pointer; they point into args,
    // which outlives the call.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawnp(&server_pid_, "python3", nullptr, nullptr, argv.data(), environ), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The script writes the port to a .tmp file and renames it, so once port exists it holds the
    // whole number; polling every 5 ms gives up after 20 s.
    while (!fs::exists(port)) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the HTTPS server did not start";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The trailing slash lets tests append a repository name directly.
    base_url_ = "https://127.0.0.1:" + read_file(port) + "/";
  }

  // A failure is recorded without stopping the test and nullptr is returned, so callers follow
  // with ASSERT_TRUE(manager).
  std::unique_ptr<LocalRepositoryManager> open() {
    auto manager = LocalRepositoryManager::create(library());
    EXPECT_TRUE(manager.has_value()) << (manager ? "" : manager.error().display_alternate());
    return manager ? std::move(*manager) : nullptr;
  }

  // Mapping success to the word "success" lets ASSERT_EQ print the error text whenever an
  // operation fails unexpectedly.
  static std::string text(const Result<void, error::RepositoryManagerError>& r) {
    return r ? std::string("success") : r.error().display();
  }

  vantu::TempDir temp_ = vantu::TempDir::must_create();
  // A reference into temp_; members are initialised in declaration order, so temp_ must stay
  // declared first.
  const fs::path& root_ = temp_.path();
  std::optional<std::string> old_tmpdir_;
  // -1 means no server was started, which TearDown checks before killing.
  pid_t server_pid_ = -1;
  std::string base_url_;
};

TEST_F(RepositoryTest, AddClonesOverHttpsAndWritesTheRecord) {
  make_repo("course.git", {{"course.json", "{}"}, {"lesson/notes.md", "read"}});
  start_server();
  auto manager = open();
  ASSERT_TRUE(manager);
  const std::string url = base_url_ + "course.git";
  // No ID is given, so "course.git" yields the ID "course".
  ASSERT_EQ(text(manager->add_repo(url, std::nullopt)), "success");

  EXPECT_EQ(read_file(managed("course") / "lesson" / "notes.md"), "read");
  EXPECT_TRUE(fs::is_directory(managed("course") / ".git"));
  // The record is named after the ID and written in the same four-space form as
  // write_repository_metadata.
  EXPECT_EQ(read_file(record("course.json")),
            "{\n    \"id\": \"course\",\n    \"url\": \"" + url + "\"\n}");
  auto repos = manager->list_repos();
  ASSERT_EQ(repos.size(), 1u);
  EXPECT_EQ(repos[0].id, "course");
  EXPECT_EQ(repos[0].url, url);
  EXPECT_TRUE(fs::is_empty(tmp())) << "the temporary clone is removed";

  // The next engine finds it again without cloning.
  manager.reset();
  // With the served copies gone, any attempt to clone on reopening would fail, so success shows
  // that the existing clone and record are reused.
  fs::remove_all(served());
  auto reopened = open();
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->list_repos().size(), 1u);
}

TEST_F(RepositoryTest, IdentifierIsGivenOrTheLastSegmentWithoutGit) {
  make_repo("piano.git.git", {{"a.txt", "a"}});
  make_repo("songs", {{"b.txt", "b"}});
  start_server();
  auto manager = open();
  ASSERT_TRUE(manager);
  struct Case {
    std::string url;
    std::optional<std::string> id;
    std::string expected;
  };
  // "piano.git.git" gives "piano", so every trailing ".git" is stripped, not just one. A given ID
  // is used as is, even with a space. The same URL may be added twice under different IDs.
  for (const Case& c : std::vector<Case>{{base_url_ + "piano.git.git", std::nullopt, "piano"},
                                         {base_url_ + "songs", std::nullopt, "songs"},
                                         {base_url_ + "songs", "my songs", "my songs"}}) {
    SCOPED_TRACE(c.url);
    ASSERT_EQ(text(manager->add_repo(c.url, c.id)), "success");
    EXPECT_TRUE(fs::is_directory(managed(c.expected) / ".git"));
    EXPECT_TRUE(fs::exists(record(c.expected + ".json")));
  }
  EXPECT_EQ(manager->list_repos().size(), 3u);
}

TEST_F(RepositoryTest, RefusedBeforeAnythingTouchesTheNetworkOrTheDisk) {
  auto manager = open();
  ASSERT_TRUE(manager);
  struct Case {
    std::string url;
    std::optional<std::string> id;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:1/course.git", std::nullopt, "repository URL must be an HTTPS URL"},
      {"HTTPS://127.0.0.1:1/course.git", std::nullopt, "repository URL must be an HTTPS URL"},
      {"Https://127.0.0.1:1/course.git", std::nullopt, "repository URL must be an HTTPS URL"},
      {"/srv/course.git", std::nullopt, "repository URL must be an HTTPS URL"},
      {"https://127.0.0.1:1/", std::nullopt, "repository ID is empty"},
      {"https://127.0.0.1:1", std::nullopt, "repository ID is empty"},
      {"https://127.0.0.1:1/a/.git.git", std::nullopt, "repository ID is empty"},
      {"https://127.0.0.1:1/a/..", std::nullopt, "repository ID is empty"},
      {"https://127.0.0.1:1/course.git", "", "repository ID is empty"},
      {"https://127.0.0.1:1/course.git", ".", "repository ID must not be \".\" or \"..\""},
      {"https://127.0.0.1:1/course.git", "..", "repository ID must not be \".\" or \"..\""},
      {"https://127.0.0.1:1/course.git", "../escape",
       "repository ID must be a single folder name, without \"/\", \"\\\" or NUL"},
      {"https://127.0.0.1:1/course.git", "a\\b",
       "repository ID must be a single folder name, without \"/\", \"\\\" or NUL"},
      {"https://127.0.0.1:1/course.git", std::string("a\0b", 3),
       "repository ID must be a single folder name, without \"/\", \"\\\" or NUL"},
      {"https://127.0.0.1:1/caf\xE9.git", std::nullopt, "repository URL must be valid UTF-8"},
      {"https://127.0.0.1:1/course.git", "caf\xE9", "repository ID must be valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto result = manager->add_repo(c.url, c.id);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), error::RepositoryManagerErrorKind::AddRepo);
    // The subject is the URL exactly as passed, even when it is not valid UTF-8.
    EXPECT_EQ(result.error().subject(), c.url);
    EXPECT_EQ(result.error().cause().display(), c.cause);
    EXPECT_EQ(result.error().display(), "cannot add repository " + c.url + ": " + c.cause);
  }
  // Validation runs before managed_courses, a record or a temporary folder is made. fs::is_empty
  // throws on a missing path, so opening the manager must have created the records folder.
  EXPECT_FALSE(fs::exists(library() / "managed_courses"));
  EXPECT_TRUE(fs::is_empty(record("")));
  EXPECT_TRUE(fs::is_empty(tmp()));
  EXPECT_TRUE(manager->list_repos().empty());
}

TEST_F(RepositoryTest, MalformedUrlFailsWithTheParserError) {
  auto manager = open();
  ASSERT_TRUE(manager);
  // The space makes the URL parser itself fail; only a non-empty cause is checked, since the
  // parser supplies its text.
  auto result = manager->add_repo("https://exa mple.org/course.git", std::nullopt);
  ASSERT_FALSE(result.has_value());
  EXPECT_FALSE(result.error().cause().display().empty());
  EXPECT_FALSE(fs::exists(library() / "managed_courses"));
}

TEST_F(RepositoryTest, DuplicateIdentifierTouchesNothing) {
  make_repo("course.git", {{"a.txt", "first"}});
  make_repo("other", {{"b.txt", "second"}});
  start_server();
  auto manager = open();
  ASSERT_TRUE(manager);
  const std::string url = base_url_ + "course.git";
  ASSERT_TRUE(manager->add_repo(url, std::nullopt).has_value());
  write_file(managed("course") / "marker", "kept");
  const std::string saved = read_file(record("course.json"));

  // The clash is found before any clone, so the second repository's file never appears and the
  // first clone, its extra file and its record stay as they were.
  auto result = manager->add_repo(base_url_ + "other", "course");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().cause().display(), "another repository with ID course already exists");
  EXPECT_EQ(read_file(managed("course") / "marker"), "kept");
  EXPECT_FALSE(fs::exists(managed("course") / "b.txt"));
  EXPECT_EQ(read_file(record("course.json")), saved);
  EXPECT_TRUE(fs::is_empty(tmp()));
}

TEST_F(RepositoryTest, AnUnrecordedDirectoryIsReplacedByTheClone) {
  make_repo("course", {{"a.txt", "cloned"}});
  start_server();
  // The folder exists before opening, with no record, so the manager does not know it as a
  // repository.
  write_file(managed("course") / "stale.txt", "old");
  auto manager = open();
  ASSERT_TRUE(manager);
  ASSERT_EQ(text(manager->add_repo(base_url_ + "course", std::nullopt)), "success");
  EXPECT_FALSE(fs::exists(managed("course") / "stale.txt"));
  EXPECT_EQ(read_file(managed("course") / "a.txt"), "cloned");
}

TEST_F(RepositoryTest, FailedCloneLeavesTheOldDirectory) {
  make_repo("course", {{"a.txt", "v1"}});
  start_server();
  auto manager = open();
  ASSERT_TRUE(manager);
  // served() holds no missing.git, so the clone fails and leaves neither a folder nor a record.
  auto missing = manager->add_repo(base_url_ + "missing.git", std::nullopt);
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().cause().display().empty());
  EXPECT_FALSE(fs::exists(managed("missing")));
  EXPECT_FALSE(fs::exists(record("missing.json")));

  ASSERT_TRUE(manager->add_repo(base_url_ + "course", std::nullopt).has_value());
  // With the served repository gone the update's clone fails, and the existing clone must survive
  // untouched.
  fs::remove_all(served() / "course");
  auto update = manager->update_repo("course");
  ASSERT_FALSE(update.has_value());
  EXPECT_EQ(update.error().kind(), error::RepositoryManagerErrorKind::UpdateRepo);
  EXPECT_EQ(update.error().subject(), "course");
  EXPECT_EQ(read_file(managed("course") / "a.txt"), "v1");
  EXPECT_TRUE(fs::is_empty(tmp()));
}

TEST_F(RepositoryTest, UpdateReplacesTheCloneWithAFreshOne) {
  make_repo("course", {{"a.txt", "v1"}});
  make_repo("second", {{"b.txt", "v1"}});
  start_server();
  auto manager = open();
  ASSERT_TRUE(manager);
  ASSERT_TRUE(manager->add_repo(base_url_ + "course", std::nullopt).has_value());
  ASSERT_TRUE(manager->add_repo(base_url_ + "second", std::nullopt).has_value());
  const std::string saved = read_file(record("course.json"));

  // An ID with no record fails with its own cause rather than a network error.
  auto unknown = manager->update_repo("nothing");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().display(),
            "cannot update repository nothing: no repository with the given ID exists");

  push_change("course", "a.txt", "v2");
  // The file is not in the repository, so its disappearance shows that update replaces the folder
  // rather than merging into it.
  write_file(managed("course") / "local.txt", "mine");
  ASSERT_EQ(text(manager->update_repo("course")), "success");
  EXPECT_EQ(read_file(managed("course") / "a.txt"), "v2");
  EXPECT_FALSE(fs::exists(managed("course") / "local.txt"));
  // The record stays the same, byte for byte, across an update.
  EXPECT_EQ(read_file(record("course.json")), saved);

  push_change("course", "a.txt", "v3");
  push_change("second", "b.txt", "v2");
  ASSERT_EQ(text(manager->update_all_repos()), "success");
  EXPECT_EQ(read_file(managed("course") / "a.txt"), "v3");
  EXPECT_EQ(read_file(managed("second") / "b.txt"), "v2");
  EXPECT_TRUE(fs::is_empty(tmp()));
}

TEST_F(RepositoryTest, RemoveDeletesTheCloneAndTheRecord) {
  make_repo("course", {{"a.txt", "v1"}});
  start_server();
  auto manager = open();
  ASSERT_TRUE(manager);
  // Removing an unknown ID reports success.
  ASSERT_EQ(text(manager->remove_repo("unknown")), "success");
  ASSERT_TRUE(manager->add_repo(base_url_ + "course", std::nullopt).has_value());
  ASSERT_EQ(text(manager->remove_repo("course")), "success");
  EXPECT_FALSE(fs::exists(managed("course")));
  EXPECT_FALSE(fs::exists(record("course.json")));
  EXPECT_TRUE(manager->list_repos().empty());
}

TEST_F(RepositoryTest, ConstructionClonesMissingDirectoriesAndKnowsRecordsByTheirId) {
  make_repo("course", {{"a.txt", "v1"}});
  start_server();
  fs::create_directories(record(""));
  // The record's file name differs from the ID inside it, and no clone exists yet.
  write_file(record("renamed.json"),
             "{\n    \"id\": \"course\",\n    \"url\": \"" + base_url_ + "course\"\n}");
  auto manager = open();
  ASSERT_TRUE(manager);
  EXPECT_EQ(read_file(managed("course") / "a.txt"), "v1") << "re-cloned while opening";
  auto repos = manager->list_repos();
  ASSERT_EQ(repos.size(), 1u);
  EXPECT_EQ(repos[0].id, "course");
  EXPECT_TRUE(fs::is_empty(tmp()));

  // Removal fails on the record after the clone is already gone, yet the list no longer holds the
  // repository and renamed.json stays.
  auto removed = manager->remove_repo("course");
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().display(),
            "cannot remove repository course: cannot remove repository metadata");
  EXPECT_FALSE(fs::exists(managed("course")));
  EXPECT_TRUE(fs::exists(record("renamed.json")));
  EXPECT_TRUE(manager->list_repos().empty());
}

TEST_F(RepositoryTest, ConstructionReadsOnlyJsonFiles) {
  fs::create_directories(record(""));
  // Each file holds text that is not JSON, so opening succeeds only if none is read: an upper-case
  // extension, an extra suffix, a longer extension, a bare ".json" and no extension are all
  // skipped, as is a folder named dir.json.
  for (const char* name : {"a.JSON", "b.json.bak", "c.jsonx", ".json", "d"}) {
    write_file(record(name), "not json");
  }
  fs::create_directories(record("dir.json"));
  auto manager = open();
  ASSERT_TRUE(manager);
  EXPECT_TRUE(manager->list_repos().empty());
}

TEST_F(RepositoryTest, ConstructionFailures) {
  struct Case {
    std::string name;
    std::string content;
    std::string message;
  };
  // Each case leaves one bad record and expects creation to fail with the message followed by the
  // record's full path. A truncated record, a missing url or a repeated url fails parsing. Bytes
  // that are not valid UTF-8 fail earlier, while reading. An ID of ".." or one containing "/" is
  // rejected as invalid.
  const std::vector<Case> cases = {
      {"broken.json", "{\"id\": \"x\"", "failed to parse metadata file "},
      {"nourl.json", "{\"id\": \"x\"}", "failed to parse metadata file "},
      {"twice.json", "{\"id\": \"x\", \"url\": \"https://h/x\", \"url\": \"https://h/y\"}",
       "failed to parse metadata file "},
      {"latin1.json", "{\"id\": \"caf\xE9\", \"url\": \"https://h/x\"}",
       "failed to read metadata file "},
      {"escape.json", "{\"id\": \"..\", \"url\": \"https://h/x\"}",
       "invalid repository ID in metadata file "},
      {"slash.json", "{\"id\": \"../../x\", \"url\": \"https://h/x\"}",
       "invalid repository ID in metadata file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The records folder is emptied each round, so only the current case's file is read.
    fs::remove_all(record(""));
    write_file(record(c.name), c.content);
    auto manager = LocalRepositoryManager::create(library());
    ASSERT_FALSE(manager.has_value());
    EXPECT_EQ(manager.error().display(), c.message + record(c.name).string());
  }
  // None of the failed openings created managed_courses.
  EXPECT_FALSE(fs::exists(library() / "managed_courses"));

  // A directory that is there but holds no repository.
  fs::remove_all(record(""));
  write_file(record("x.json"), "{\"id\": \"x\", \"url\": \"https://h/x\"}");
  // The recorded ID already has a folder that is not a git clone, and opening fails instead of
  // accepting it.
  write_file(managed("x") / "file.txt", "not a clone");
  auto manager = LocalRepositoryManager::create(library());
  ASSERT_FALSE(manager.has_value());
  EXPECT_FALSE(manager.error().display().empty());
}

TEST_F(RepositoryTest, SymbolicLinksInTheCloneStayLinks) {
  fs::path work = root_ / "work" / "links";
  run_or_fail({"git", "init", "-q", "-b", "main", work.string()});
  write_file(work / "a.txt", "a");
  // The link points outside the repository; the clone must reproduce the link itself, not a copy
  // of its target.
  fs::create_symlink("/etc", work / "outside");
  commit("links", "links");
  run_or_fail({"git", "clone", "-q", "--bare", work.string(), (served() / "links").string()});
  start_server();
  auto manager = open();
  ASSERT_TRUE(manager);
  ASSERT_EQ(text(manager->add_repo(base_url_ + "links", std::nullopt)), "success");
  EXPECT_TRUE(fs::is_symlink(managed("links") / "outside"));
  EXPECT_EQ(fs::read_symlink(managed("links") / "outside"), "/etc");
}

}  // namespace
}  // namespace vantu::repository_manager
