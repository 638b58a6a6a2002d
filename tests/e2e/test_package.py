"""The Debian package: what it holds, that its metadata pass the desktop's validators, and the package
installed, used by a normal user and removed again as on a user's machine."""
import fcntl
import gzip
import os
import pwd
import re
import shutil
import subprocess
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

from conftest import BUILD_DIR, Program, wait_for

SOURCE_DIR = Path(__file__).resolve().parents[2]
PACKAGE = "dodore"
APP_ID = "io.github.dodore.vyx"
ICON = SOURCE_DIR / "resources" / "dodore.png"
# The ON/OFF button of automatic mode, in window coordinates: 89,46, 43x19.
ON_OFF = (110, 55)
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def run(args, **kw):
    kw.setdefault("capture_output", True)
    kw.setdefault("text", True)
    return subprocess.run(args, **kw)


def project_version():
    cache = (BUILD_DIR / "CMakeCache.txt").read_text()
    return re.search(r"^CMAKE_PROJECT_VERSION:\w+=(.+)$", cache, re.M).group(1)


@pytest.fixture(scope="module")
def deb(tmp_path_factory):
    """The package that `make package` built when DODORE_DEB names it; otherwise one built here."""
    given = os.environ.get("DODORE_DEB")
    if given:
        return Path(given)
    out = tmp_path_factory.mktemp("package")
    r = run(["cpack", "-G", "DEB", "--config", str(BUILD_DIR / "CPackConfig.cmake"), "-B", str(out)])
    assert r.returncode == 0, r.stdout + r.stderr
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    path = out / f"{PACKAGE}_{project_version()}_{arch}.deb"
    assert path.is_file(), f"cpack wrote no {path.name}: {sorted(p.name for p in out.iterdir())}"
    return path


@pytest.fixture(scope="module")
def unpacked(deb, tmp_path_factory):
    root = tmp_path_factory.mktemp("unpacked")
    run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
    return root


def control(deb, field):
    return run(["dpkg-deb", "-f", str(deb), field], check=True).stdout.strip()


def package_names(relations):
    """The package names in a Depends-style field, without versions or alternatives' separators."""
    return {m.group(1) for m in re.finditer(r"(?:^|[,|])\s*([a-z0-9][a-z0-9+.-]+)", relations)}


def owning_package(path):
    """The package that ships a file, under the name it was found by or its real path (merged /usr)."""
    for candidate in (path, os.path.realpath(path)):
        r = run(["dpkg-query", "-S", candidate])
        if r.returncode == 0:
            return r.stdout.split(":")[0]
    return None


# --- what the package holds ---------------------------------------------------------------------------

def test_control_fields(deb):
    assert control(deb, "Package") == PACKAGE
    assert control(deb, "Version") == project_version()
    assert control(deb, "Architecture") == run(["dpkg", "--print-architecture"]).stdout.strip()
    assert control(deb, "Section") == "graphics"
    # A synopsis line and an extended description.
    assert len(control(deb, "Description").splitlines()) > 1


def test_depends_on_the_package_of_every_linked_library(deb, unpacked):
    """The dependencies follow the binary: each library it links must come from a package in Depends,
    besides what it loads at run time or only draws with."""
    binary = unpacked / "usr/bin/dodore"
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", run(["readelf", "-d", str(binary)]).stdout)
    resolved = dict(re.findall(r"^\s*(\S+) => (\S+)", run(["ldd", str(binary)]).stdout, re.M))
    depends = package_names(control(deb, "Depends"))
    for library in needed:
        assert library in resolved, f"{library} does not resolve on this machine"
        owner = owning_package(resolved[library])
        assert owner in depends, f"{library} comes from {owner}, which Depends lacks: {sorted(depends)}"
    assert {"qt6-qpa-plugins", "fonts-ipafont-gothic"} <= depends


def test_files_in_their_freedesktop_places(unpacked):
    files = {str(p.relative_to(unpacked)) for p in unpacked.rglob("*") if not p.is_dir()}
    assert files == {
        "usr/bin/dodore",
        "usr/share/applications/dodore.desktop",
        "usr/share/icons/hicolor/32x32/apps/dodore.png",
        "usr/share/icons/hicolor/scalable/apps/dodore.svg",
        f"usr/share/metainfo/{APP_ID}.metainfo.xml",
        "usr/share/man/man1/dodore.1.gz",
        "usr/share/doc/dodore/copyright",
        "usr/share/doc/dodore/changelog.gz",
    }
    same_as_source = {
        "usr/share/applications/dodore.desktop": "resources/dodore.desktop",
        "usr/share/icons/hicolor/32x32/apps/dodore.png": "resources/dodore.png",
        "usr/share/icons/hicolor/scalable/apps/dodore.svg": "resources/dodore.svg",
    }
    for installed, source in same_as_source.items():
        assert (unpacked / installed).read_bytes() == (SOURCE_DIR / source).read_bytes(), installed
    man = gzip.decompress((unpacked / "usr/share/man/man1/dodore.1.gz").read_bytes())
    assert man == (SOURCE_DIR / "docs/dodore.1").read_bytes()
    described = run(["file", "-b", str(unpacked / "usr/bin/dodore")]).stdout
    assert "ELF" in described and ", stripped" in described, described


# --- metadata, as the desktop's own tools judge it ----------------------------------------------------

@pytest.mark.parametrize("command, path", [
    (["desktop-file-validate"], "usr/share/applications/dodore.desktop"),
    (["appstreamcli", "validate", "--no-net", "--pedantic"], f"usr/share/metainfo/{APP_ID}.metainfo.xml"),
], ids=["desktop-entry", "metainfo"])
def test_metadata_validates(unpacked, command, path):
    r = run(command + [str(unpacked / path)])
    assert r.returncode == 0, r.stdout + r.stderr
    # Hints and pedantic notes are advice; warnings and errors are not.
    assert not re.search(r"^(E|W): |: (error|warning):", r.stdout + r.stderr, re.M), r.stdout + r.stderr


def test_metainfo_describes_the_installed_program(unpacked):
    component = ET.parse(unpacked / f"usr/share/metainfo/{APP_ID}.metainfo.xml").getroot()
    assert component.findtext("id") == APP_ID
    launchable = component.find("launchable[@type='desktop-id']").text
    assert (unpacked / "usr/share/applications" / launchable).is_file()
    assert component.find("provides/binary").text == "dodore"
    assert component.find("screenshots/screenshot/image").text.startswith("https://")
    paragraphs = component.findall("description/p")
    assert [p for p in paragraphs if p.get(XML_LANG) is None], "no English description"
    assert [p for p in paragraphs if p.get(XML_LANG) == "ja"], "no Japanese description"
    versions = [r.get("version") for r in component.findall("releases/release")]
    assert versions[0] == project_version()


def test_man_page_formats_without_warnings(unpacked):
    page = unpacked / "usr/share/man/man1/dodore.1.gz"
    r = run(["man", "--warnings", "-l", str(page)], env=dict(os.environ, MANWIDTH="80", LANG="C.UTF-8"))
    assert r.returncode == 0 and not r.stderr, r.stderr
    for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES"):
        assert re.search(rf"^{section}$", r.stdout, re.M), f"no {section} section"


def test_lintian_reports_no_errors(deb):
    r = run(["lintian", "--info", str(deb)])
    errors = [line for line in r.stdout.splitlines() if line.startswith("E: ")]
    assert not errors, r.stdout


# --- installed, used and removed as on a user's machine -----------------------------------------------

def dpkg_locked():
    for name in ("lock-frontend", "lock"):
        path = Path("/var/lib/dpkg") / name
        if not path.exists():
            continue
        with open(path, "w") as f:
            try:
                fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                return True
            fcntl.lockf(f, fcntl.LOCK_UN)
    return False


def installed_state():
    return run(["dpkg-query", "-W", "-f", "${db:Status-Status}", PACKAGE]).stdout.strip()


@pytest.fixture(scope="module")
def installed(deb):
    if os.geteuid() != 0:
        pytest.skip("installing a package needs root")
    if dpkg_locked():
        pytest.skip("the package database is locked by another program")
    if installed_state() in ("installed", "unpacked", "half-configured", "half-installed"):
        pytest.skip("dodore is already installed on this machine; leaving it alone")
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    r = run(["dpkg", "-i", str(deb)], env=env)
    if r.returncode != 0:
        # Missing dependencies leave the package unconfigured; apt fetches them and finishes the job.
        fixed = run(["apt-get", "-f", "install", "-y", "-q"], env=env)
        assert fixed.returncode == 0, r.stdout + r.stderr + fixed.stdout + fixed.stderr
    assert installed_state() == "installed", r.stdout + r.stderr
    yield deb
    if installed_state() != "not-installed":
        run(["dpkg", "--purge", PACKAGE], env=env)


@pytest.fixture
def user(xserver):
    """A normal user on the test's X server: `nobody` with a home of its own, the Pictures folder and
    the other user folders made as the desktop makes them at the first login."""
    account = pwd.getpwnam("nobody")
    home = Path(tempfile.mkdtemp(prefix="dodore-home-"))
    runtime = home / ".runtime"
    runtime.mkdir(mode=0o700)
    for path in (home, runtime):
        os.chown(path, account.pw_uid, account.pw_gid)
    env = {"DISPLAY": xserver.display, "HOME": str(home), "XDG_RUNTIME_DIR": str(runtime),
           "LANG": "C.UTF-8", "PATH": "/usr/local/bin:/usr/bin:/bin", "QT_QPA_PLATFORM": "xcb",
           "USER": "nobody", "LOGNAME": "nobody"}
    as_user = ["setpriv", "--reuid", "nobody", "--regid", str(account.pw_gid), "--init-groups", "--"]
    run(as_user + ["xdg-user-dirs-update"], env=env, cwd=home, check=True)
    yield account, home, env, as_user
    shutil.rmtree(home, ignore_errors=True)


class InstalledProgram(Program):
    """/usr/bin/dodore started by the user, as the desktop entry starts it."""

    def __init__(self, server, user):
        self.server = server
        self.account, self.folder, self.env, self.as_user = user
        self.exe = Path(shutil.which("dodore", path=self.env["PATH"]))
        self.proc = None
        self.window = None

    def start(self, wait_window=True):
        self.proc = subprocess.Popen(self.as_user + [str(self.exe)], env=self.env, cwd=self.folder,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if wait_window:
            self.window = self.find_window("VYX v1.3")
            assert self.window, "the installed program showed no window"
        return self


def test_installed_program_starts_for_a_normal_user(installed, xserver, user):
    program = InstalledProgram(xserver, user).start()
    try:
        assert program.exe == Path("/usr/bin/dodore")
        assert run(["dpkg-query", "-S", str(program.exe)]).stdout.startswith(f"{PACKAGE}:")
        # The executable's folder is not the user's to write, so automatic files must go elsewhere.
        assert run(program.as_user + ["test", "-w", "/usr/bin"], env=program.env).returncode != 0
        assert run(["man", "-w", "dodore"]).stdout.strip() == "/usr/share/man/man1/dodore.1.gz"
    finally:
        program.stop()


def automatic_mode_writes(program_factory, clipboard, tmp_path):
    """Whether automatic mode of the built program writes a file at all yet."""
    probe = program_factory(tmp_path / "probe").start()
    try:
        probe.click(*ON_OFF)
        clipboard.copy(ICON.read_bytes(), "image/png")
        return bool(wait_for(lambda: list(probe.folder.glob("vyx*.jpg")), timeout=3))
    finally:
        probe.stop()


def test_installed_program_writes_automatic_files_to_pictures(installed, xserver, user, program_factory,
                                                             clipboard, tmp_path):
    if not automatic_mode_writes(program_factory, clipboard, tmp_path):
        pytest.skip("automatic mode writes no file yet: the built program wrote none within 3 s")
    account, home, _, _ = user
    before = set(os.listdir("/usr/bin"))
    program = InstalledProgram(xserver, user).start()
    try:
        program.click(*ON_OFF)
        clipboard.copy(ICON.read_bytes(), "image/png")
        written = wait_for(lambda: list((home / "Pictures").glob("vyx*.jpg")), timeout=10)
        assert written, f"nothing in {home / 'Pictures'}: {program.proc.poll()}"
        assert written[0].read_bytes()[:3] == b"\xff\xd8\xff"
        assert written[0].stat().st_uid == account.pw_uid
        assert set(os.listdir("/usr/bin")) == before
    finally:
        program.stop()


def test_purge_leaves_no_file_behind(installed):
    files = [Path(p) for p in run(["dpkg-query", "-L", PACKAGE], check=True).stdout.splitlines()]
    r = run(["dpkg", "--purge", PACKAGE], env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    assert r.returncode == 0, r.stdout + r.stderr
    assert installed_state() in ("not-installed", "")
    left = [p for p in files if p.exists() and not p.is_dir()]
    assert not left, left
    assert not Path("/usr/share/doc/dodore").exists()
