#!/usr/bin/env python3
"""The desktop host `zav gui` on a real X server (Xvfb), driven as a person drives it:
keys and text typed with xdotool, windows read back through the host's test mode
(ZAV_GUI_REPORT_DIR) and photographed with ImageMagick's `import`.

    desktop_test.py ZAV OUTPUT_DIR CASE      CASE: journey | stalled-backup | other-windows | new-windows

journey: a folder's backup through the backup dialog with a password, one through the
wizard with a comment (its HTML report opened from the success page and rendered by
headless Chromium), a restore of that archive into a new directory through the restore
wizard; the files on disk and the event logs are checked, and every window reached is
photographed (OUTPUT_DIR/*.png) and must show French text with nothing cut.

stalled-backup: a backup waits for another program's folder operation; the window keeps
answering and Échap reaches the engine at once (its question shows while the phase is
still stalled).

new-windows: the main window's overdue marks, a schedule set and removed through
"Planification..." (as zav schedule list then shows it), and "Extraire des fichiers...": the
ticked entries of a backup extracted byte for byte, an extraction stopped, a registered
folder's directory refused.
"""
import datetime
import fcntl
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zipfile

COMPANY = "DUPONT <b>& Fils"
PASSWORD = "Secret42"
COMMENT = "Clôture de l'exercice"
REASON = "Vérification de la sauvegarde"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, what, timeout=30.0, step=0.1):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    raise Failure("timed out waiting for " + what)


class Xvfb:
    """A private X server on a free display (the server picks it: -displayfd)."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-screen", "0", "1280x900x24"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        check(number.strip().isdigit(), "Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


class Window:
    def __init__(self, title):
        self.title = title
        self.focus = ""
        self.eacute_glyph = False
        self.texts = []
        self.items = []
        self.edits = {}
        self.clipped = []
        self.tree = []  # (depth, checked or None, text)

    def shows(self, text):
        return any(text in t for t in self.texts + self.items + [entry[2] for entry in self.tree])


def parse_report(text):
    windows = []
    for line in text.splitlines():
        kind, _, rest = line.partition(" ")
        if kind == "window":
            windows.append(Window(rest))
        elif not windows:
            continue
        elif kind == "focus":
            windows[-1].focus = rest
        elif kind == "font-has-eacute":
            windows[-1].eacute_glyph = rest == "yes"
        elif kind == "text":
            windows[-1].texts.append(rest)
        elif kind == "edit":
            number, _, shown = rest.partition(" ")
            windows[-1].edits[int(number)] = shown
        elif kind == "item":
            windows[-1].items.append(rest)
        elif kind == "clipped":
            windows[-1].clipped.append(rest)
        elif kind == "tree":
            depth, _, shown = rest.partition(" ")
            checked = None
            if shown.startswith("[x] ") or shown.startswith("[ ] "):
                checked, shown = shown.startswith("[x]"), shown[4:]
            windows[-1].tree.append((int(depth), checked, shown))
    return windows


class Gui:
    """One `zav gui` process and the person in front of it."""

    def __init__(self, zav, root, display, output, extra_env=None, arguments=()):
        self.output = output
        self.display = display
        self.reports = tempfile.mkdtemp(prefix="zav-gui-report-")
        self.env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", ZAV_ROOT=root,
                        ZAV_GUI_REPORT_DIR=self.reports, ASAN_OPTIONS="detect_leaks=0",
                        XDG_RUNTIME_DIR=tempfile.mkdtemp(prefix="zav-xdg-"))
        self.env.pop("QT_QPA_PLATFORMTHEME", None)
        self.temporary = [self.reports, self.env["XDG_RUNTIME_DIR"]]
        self.env.update(extra_env or {})
        self.log = open(os.path.join(output, "zav-gui.log"), "w")
        self.process = subprocess.Popen([zav, "gui"] + list(arguments), env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        self.count = 0
        self.shots = 0

    def report(self):
        self.count += 1
        name = "r%d" % self.count
        path = os.path.join(self.reports, name + ".txt")
        # Written whole then renamed: the program polls for the request and must never
        # read it half written (it would take an empty name and drop the request).
        pending = os.path.join(self.reports, "request.part")
        with open(pending, "w") as request:
            request.write(name)
        os.rename(pending, os.path.join(self.reports, "request"))
        wait_for(lambda: os.path.exists(path) or self.process.poll() is not None, "the window report", 15)
        check(os.path.exists(path), "zav gui ended (status %s)" % self.process.poll())
        with open(path, encoding="utf-8") as report:
            return parse_report(report.read())

    def window(self, title, showing=None, timeout=30.0):
        def found():
            for w in self.report():
                if w.title == title and (showing is None or w.shows(showing)):
                    return w
            return None
        return wait_for(found, "window %r%s" % (title, " showing %r" % showing if showing else ""), timeout, 0.2)

    def keys(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "80"] + list(keys), env=self.env, check=True)
        time.sleep(0.4)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "25", text], env=self.env, check=True)
        time.sleep(0.4)

    def type_into(self, text, title, attempts=3):
        """Types text into the focused box and checks it arrived whole: xdotool types a letter
        outside the keyboard's layout by remapping a key for a moment, and a loaded X server
        may deliver it after the remapping is undone (the letter is lost). Typed again then.
        A page just shown may not have given its box the keyboard yet: that is waited for first."""
        def box_focused():
            return any("Edit" in w.focus.split(" ")[0] for w in self.report() if w.title == title)
        try:
            wait_for(box_focused, "a text box of %r focused" % title, 10, 0.2)
        except Failure:
            pass  # typed anyway: the check below says what arrived
        for attempt in range(attempts):
            if attempt:
                self.keys("ctrl+a")
            self.type(text)
            if self.arrived(text, lambda w: w.title == title):
                return
        held = [shown for w in self.report() if w.title == title for shown in w.edits.values()]
        raise Failure("the box never held %r (the boxes hold %r)" % (text, held))

    def arrived(self, text, which, timeout=5.0):
        """Whether a box of the windows chosen shows text within a few seconds: a loaded
        program may still be taking keys xdotool has already sent."""
        def shown():
            return any(text in box for w in self.report() if which(w) for box in w.edits.values())
        try:
            return wait_for(shown, "the text typed", timeout, 0.2)
        except Failure:
            return False

    def replace_text(self, text, attempts=3):
        """Replaces the focused box's text, typed again when a loaded X server lost a letter
        (as type_into says); a box no window reports is typed once."""
        for attempt in range(attempts):
            self.keys("ctrl+a")
            self.type(text)
            if not any(w.edits for w in self.report()):
                return
            if self.arrived(text, lambda w: True):
                return

    def photograph(self, name, window, accented=True):
        """The screen as X shows it, beside the test results, checked as a person would
        (accented: the window's texts hold an accented letter, as French texts do)."""
        self.shots += 1
        path = os.path.join(self.output, "%02d-%s.png" % (self.shots, name))
        # A window the program reports shown may not be painted on the X screen yet on a
        # loaded machine: the screen is taken again for a few seconds before it counts as blank.
        def painted():
            subprocess.run(["import", "-window", "root", path], env=self.env, check=True)
            colours = subprocess.run(["identify", "-format", "%k", path], capture_output=True, text=True, check=True)
            return int(colours.stdout.strip() or 0) > 16
        try:
            wait_for(painted, "the screen painted", 10, 0.5)
        except Failure:
            check(False, "%s: the screen is blank" % name)
        check(window.eacute_glyph, "%s: the window's font has no 'é' glyph" % name)
        check(not accented or any(c.isalpha() and ord(c) > 127 for t in window.texts for c in t),
              "%s: no French text shown: %r" % (name, window.texts))
        check(not window.clipped, "%s: texts cut short: %r" % (name, window.clipped))
        backslashed = [t for t in window.texts + window.items + list(window.edits.values()) + [e[2] for e in window.tree]
                       if "\\" in t]
        check(not backslashed, "%s: a Windows path is shown: %r" % (name, backslashed))
        # The active window as the program drew it, from the report that described it.
        drawn = os.path.join(self.reports, "r%d.png" % self.count)
        if os.path.exists(drawn):
            shutil.copy(drawn, os.path.join(self.output, "%02d-%s-fenetre.png" % (self.shots, name)))
        return path

    def quit(self):
        self.keys("alt+q")
        try:
            return self.process.wait(20)
        finally:
            self.log.close()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if not self.log.closed:
            self.log.close()
        for directory in self.temporary:
            shutil.rmtree(directory, ignore_errors=True)


def zav_cli(zav, root, *args):
    env = dict(os.environ, ZAV_ROOT=root, ASAN_OPTIONS="detect_leaks=0")
    return subprocess.run([zav] + list(args), env=env, capture_output=True, text=True)


def make_installation(zav, work):
    root = os.path.join(work, "installation")
    check(zav_cli(zav, root, "init").returncode == 0, "zav init failed")
    folder = os.path.join(work, "donnees", "Dupont")
    made = zav_cli(zav, root, "folder", "create", folder, "--company", COMPANY, "--exercises", "2")
    check(made.returncode == 0, "zav folder create failed: " + made.stderr)
    with open(os.path.join(folder, "COMPTA.1", "Ecritures.btr"), "wb") as data:
        data.write(os.urandom(64 * 1024))
    return root, folder


def fake_browser(work):
    """xdg-open as the desktop's browser is asked: it records what it was given."""
    directory = os.path.join(work, "bin")
    os.makedirs(directory)
    record = os.path.join(work, "opened.txt")
    script = os.path.join(directory, "xdg-open")
    with open(script, "w") as out:
        out.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % record)
    os.chmod(script, 0o755)
    return directory, record


def render_report(html, output):
    """Headless Chromium prints the report to PNG and gives its DOM."""
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    check(chromium is not None, "chromium is not installed")
    profile = tempfile.mkdtemp(prefix="zav-chromium-")
    png = os.path.join(output, "rapport-sauvegarde.png")
    common = [chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        common.append("--no-sandbox")
    url = "file://" + html
    try:
        subprocess.run(common + ["--window-size=1000,800", "--screenshot=" + png, url],
                       capture_output=True, timeout=90, check=True)
        dom = subprocess.run(common + ["--dump-dom", url], capture_output=True, text=True, timeout=90, check=True).stdout
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    colours = subprocess.run(["identify", "-format", "%k", png], capture_output=True, text=True, check=True)
    check(int(colours.stdout.strip() or 0) > 16, "the report renders blank")
    return dom


def check_menu_entry(zav, root, work):
    """zav gui --install-entry: the menu entry runs `zav gui` with the module's icon."""
    data = os.path.join(work, "xdg-data")
    env = dict(os.environ, XDG_DATA_HOME=data, ASAN_OPTIONS="detect_leaks=0", QT_QPA_PLATFORM="offscreen")
    made = subprocess.run([zav, "--root", root, "gui", "--install-entry"], env=env, capture_output=True, text=True)
    check(made.returncode == 0, "zav gui --install-entry failed: " + made.stderr)
    with open(os.path.join(data, "applications", "zav.desktop"), encoding="utf-8") as entry:
        lines = entry.read().splitlines()
    check('Exec="%s" --root "%s" gui' % (zav, root) in lines, "the entry runs zav gui: %r" % lines)
    check("Icon=zav-sauvegarde" in lines, "the entry names its icon")
    icon = os.path.join(data, "icons", "hicolor", "32x32", "apps", "zav-sauvegarde.png")
    size = subprocess.run(["identify", "-format", "%wx%h", icon], capture_output=True, text=True)
    check(size.stdout == "32x32", "the icon is a 32x32 PNG: %r" % size.stdout)


def check_online_settings(gui, root, main_title):
    secret = "cle-secrete-1234"
    gui.keys("alt+l")
    dialog = gui.window("Sauvegarde en ligne")
    gui.replace_text("https://sauvegarde.example.test/depot")
    gui.keys("Tab")
    gui.type("compte-dupont")
    gui.keys("Tab")
    gui.type(secret)
    dialog = gui.window("Sauvegarde en ligne")
    check(secret not in " ".join(dialog.edits.values()), "the secret shows as dots while typed")
    gui.photograph("sauvegarde-en-ligne", dialog)
    gui.keys("Return")
    gui.window(main_title)
    account = os.path.join(root, "C", "ZAV", "Partage", "Config", "Modeles", "SauvegardeInternet.xml")
    with open(account, encoding="utf-8") as settings:
        text = settings.read()
    check("<Compte>compte-dupont</Compte>" in text, "the account file holds the account: " + text)
    check(secret not in text and "<Donnees>" in text, "the secret is stored sealed, never in the clear")
    check(os.stat(account).st_mode & 0o077 == 0, "the account file is readable by its owner only")
    with open(os.path.join(root, "zav.ini"), encoding="utf-8") as ini:
        check("11=https://sauvegarde.example.test/depot/" in ini.read(), "the site address is web address 11")
    gui.keys("alt+l")
    dialog = gui.window("Sauvegarde en ligne")
    check(dialog.edits.get(1302) == "compte-dupont", "the account shows again: %r" % dialog.edits)
    check(dialog.edits.get(1303) == "", "the stored secret is never shown back: %r" % dialog.edits)
    gui.keys("Escape")
    gui.window(main_title)


def journey(zav, output):
    work = tempfile.mkdtemp(prefix="zav-desktop-")
    root, folder = make_installation(zav, work)
    check_menu_entry(zav, root, work)
    bin_dir, opened = fake_browser(work)
    xvfb = Xvfb()
    gui = None
    try:
        # One window straight away: the restore wizard, closed with Échap.
        direct = Gui(zav, root, xvfb.display, output, arguments=["--dialog", "wizard-restore"])
        try:
            direct.window("Restauration d'une sauvegarde", "Bienvenue dans l'assistant")
            direct.keys("Escape")
            check(direct.process.wait(20) == 0, "zav gui --dialog ended badly")
        finally:
            direct.kill()
        gui = Gui(zav, root, xvfb.display, output, {"PATH": bin_dir + os.pathsep + os.environ["PATH"]})
        today = datetime.date.today().strftime("%d/%m/%Y")
        main_title = "Sauvegarde et restauration des dossiers"
        main = gui.window(main_title)
        check(main.shows("Dossier ouvert : " + COMPANY), "the folder is open: %r" % main.texts)
        check(any(COMPANY in item and folder in item and "jamais" in item for item in main.items),
              "the folder list shows the folder with its POSIX directory: %r" % main.items)
        gui.photograph("fenetre-principale", main)

        # A new folder's form, and the online-backup settings (the secret never shown back).
        gui.keys("alt+n")
        gui.photograph("nouveau-dossier", gui.window("Nouveau dossier"))
        gui.keys("Escape")
        gui.window(main_title)
        check_online_settings(gui, root, main_title)

        # The backup dialog, with a password.
        gui.keys("alt+r")
        dialog = gui.window("Sauvegarde des données", "Veuillez saisir un fichier de destination")
        check("QLineEdit 27349" in dialog.focus, "the archive box has the keyboard: " + dialog.focus)
        gui.photograph("sauvegarde-rapide", dialog)
        quick = os.path.join(work, "sauvegardes", "rapide.zip")
        os.makedirs(os.path.dirname(quick))
        gui.replace_text(quick)
        gui.keys("alt+c")
        password = gui.window("Saisie d'un mot de passe")
        gui.photograph("mot-de-passe", password)
        gui.type(PASSWORD)
        gui.keys("Tab")
        gui.type(PASSWORD)
        gui.keys("Return")
        gui.window("Sauvegarde des données", "Veuillez saisir un fichier de destination")
        gui.keys("alt+s")
        done = gui.window("zav", "Sauvegarde créée avec succès", 120)
        gui.photograph("sauvegarde-terminee", done)
        gui.keys("Return")
        main = gui.window(main_title, today)
        check(any(COMPANY in item and today in item for item in main.items), "the list shows the new backup date")
        with zipfile.ZipFile(quick) as archive:
            entries = [i for i in archive.infolist() if not i.is_dir()]
            check(entries and all(i.flag_bits & 1 for i in entries), "every entry of the quick backup is encrypted")

        # The backup wizard, with a comment; its report opened from the success page.
        gui.keys("alt+a")
        page = gui.window("Sauvegarde des données", "Bienvenue dans l'assistant")
        gui.photograph("assistant-sauvegarde-bienvenue", page)
        gui.keys("alt+s")
        page = gui.window("Sauvegarde des données", "Veuillez choisir votre type de sauvegarde")
        check(any(t == "Sauvegarde du dossier " + COMPANY for t in page.texts), "the folder choice names the company")
        gui.photograph("assistant-sauvegarde-type", page)
        gui.keys("alt+s")
        page = gui.window("Sauvegarde des données", "où seront stockées les données")
        check("QLineEdit 27349" in page.focus, "the page's archive box has the keyboard: " + page.focus)
        gui.photograph("assistant-sauvegarde-fichier", page)
        wizard_archive = os.path.join(work, "sauvegardes", "assistant.zip")
        gui.replace_text(wizard_archive)
        gui.keys("Tab", "Tab")
        page = gui.window("Sauvegarde des données", "où seront stockées les données")
        check("Ajouter un commentaire" in page.focus, "Tab order reaches the comment box: " + page.focus)
        gui.keys("space", "alt+s")
        page = gui.window("Sauvegarde des données", "à un commentaire")
        gui.type_into(COMMENT, "Sauvegarde des données")
        gui.photograph("assistant-sauvegarde-commentaire", gui.window("Sauvegarde des données", "à un commentaire"))
        gui.keys("alt+s")
        page = gui.window("Sauvegarde des données", "L'assistant est maintenant prêt")
        gui.photograph("assistant-sauvegarde-lancement", page)
        gui.keys("alt+s")
        page = gui.window("Sauvegarde des données", "La sauvegarde s'est déroulée avec succès", 120)
        gui.photograph("assistant-sauvegarde-succes", page)
        gui.keys("alt+d")
        wait_for(lambda: os.path.exists(opened), "the report opened in the browser", 20)
        with open(opened) as record:
            report_path = record.read().split("\n")[0]
        check(report_path.endswith("RapportSauvegarde.html") and os.path.isfile(report_path), "the report file: " + report_path)
        gui.keys("Return")
        gui.window(main_title)
        with zipfile.ZipFile(wizard_archive) as archive:
            check(COMMENT.encode("cp1252") in archive.comment or COMMENT.encode() in archive.comment,
                  "the wizard's archive carries the comment: %r" % archive.comment)

        dom = render_report(report_path, output)
        check("DUPONT &lt;b&gt;&amp; Fils" in dom, "the report shows the company escaped and whole")
        check("<b>&amp; Fils" not in dom and "<b>& Fils" not in dom, "the company's '<b>' is no markup")
        # The component writes the report with Windows-form paths; the person reads POSIX ones.
        check(">%s</a>" % folder in dom, "the report shows the folder's POSIX directory")
        check('href="file://%s"' % urllib.parse.quote(folder) in dom, "the report links the POSIX directory")
        check(not re.search(r"(?<![A-Za-z])[A-Za-z]:[\\/]", dom), "no drive-letter path is left in the report")

        # The restore wizard: that folder into a new directory.
        restored = os.path.join(work, "donnees", "Dupont restauré")
        gui.keys("alt+t")
        page = gui.window("Restauration d'une sauvegarde", "Bienvenue dans l'assistant")
        gui.photograph("assistant-restauration-bienvenue", page)
        gui.keys("alt+s")
        page = gui.window("Restauration d'une sauvegarde", "Chemin de la sauvegarde")
        gui.replace_text(wizard_archive)
        gui.photograph("assistant-restauration-fichier", gui.window("Restauration d'une sauvegarde", "Chemin de la sauvegarde"))
        gui.keys("alt+s")
        page = gui.window("Restauration d'une sauvegarde", "Veuillez choisir votre type de restauration")
        gui.photograph("assistant-restauration-type", page)
        gui.keys("alt+s")
        page = gui.window("Restauration d'une sauvegarde", "Pour quelles raisons")
        gui.type_into(REASON, "Restauration d'une sauvegarde")
        gui.keys("alt+s")
        page = gui.window("Restauration d'une sauvegarde", "Sélection de l'exercice à restaurer")
        gui.replace_text(restored)
        time.sleep(0.5)
        page = gui.window("Restauration d'une sauvegarde", "Sélection de l'exercice à restaurer")
        gui.photograph("assistant-restauration-destination", page)
        gui.keys("alt+s")
        page = gui.window("Restauration d'une sauvegarde", "Lorsque vous appuierez")
        gui.photograph("assistant-restauration-lancement", page)
        gui.keys("alt+s")
        page = gui.window("Restauration d'une sauvegarde", "restauration", 120)
        page = gui.window("Restauration d'une sauvegarde", "succès", 120)
        gui.photograph("assistant-restauration-succes", page)
        gui.keys("Return")
        main = gui.window(main_title, restored)
        check(sum(COMPANY in item for item in main.items) == 2, "the restored folder joins the list: %r" % main.items)
        gui.photograph("fenetre-principale-apres", main)

        # The open folder is the restored one: its event log shows the restore.
        gui.keys("alt+j")
        journal = gui.window("Journal des sauvegardes et restaurations")
        check(journal.items and " | RES | " in journal.items[0], "the restore heads the log: %r" % journal.items)
        check(journal.items[0].startswith(today + " | "), "the log's dates read as in France: %r" % journal.items)
        check(journal.shows("Dossier " + COMPANY + " (" + restored + ")"), "the log names its folder: %r" % journal.texts)
        gui.photograph("journal", journal)
        gui.keys("Escape")
        gui.window(main_title)
        status = gui.quit()
        check(status == 0, "zav gui ended with status %s" % status)

        # The marker keeps its own stamps (last backup, key): the data files come back as saved.
        with open(os.path.join(restored, "Dupont.cpt"), "rb") as marker:
            check(COMPANY.encode("cp1252") in marker.read(), "the restored marker names the company")
        for name in ["COMPTA_Donnees1.btr", os.path.join("COMPTA.0", "Ecritures1.btr"),
                     os.path.join("COMPTA.1", "Ecritures.btr")]:
            with open(os.path.join(folder, name), "rb") as a, open(os.path.join(restored, name), "rb") as b:
                check(a.read() == b.read(), "restored %s is the saved one" % name)
        log = zav_cli(zav, root, "log", "--folder", folder, "--json")
        codes = [e["code"] for e in json.loads(log.stdout)["events"]]
        check(codes.count("SAV") == 2, "two backups in the folder's log: %r" % codes)
        log = zav_cli(zav, root, "log", "--folder", restored, "--json")
        check("RES" in [e["code"] for e in json.loads(log.stdout)["events"]], "the restore in the restored log")
    finally:
        if gui:
            gui.kill()
        xvfb.stop()
        shutil.rmtree(work, ignore_errors=True)


WAITING_TEXT = "Attente de la fin d'une autre opération sur le dossier..."


def stalled_backup(zav, output):
    work = tempfile.mkdtemp(prefix="zav-desktop-")
    root, folder = make_installation(zav, work)
    archive = os.path.join(work, "dupont.zip")
    made = zav_cli(zav, root, "backup", "--folder", folder, "--out", archive)
    check(made.returncode == 0, "zav backup failed: " + made.stderr)
    xvfb = Xvfb()
    gui = None
    operation = open(os.path.join(root, "Operation.lck"), "a+")
    main_title = "Sauvegarde et restauration des dossiers"
    try:
        gui = Gui(zav, root, xvfb.display, output)
        gui.window(main_title)
        # Another program runs a folder operation: a backup waits for it to end.
        fcntl.flock(operation, fcntl.LOCK_EX)

        # The backup dialog: Échap on its progress window records the cancel at once.
        gui.keys("alt+r")
        gui.window("Sauvegarde des données", "Veuillez saisir un fichier de destination")
        quick = os.path.join(work, "attente.zip")
        gui.replace_text(quick)
        gui.keys("alt+s")
        progress = gui.window("Progression sauvegarde")
        check("Annuler" in progress.focus, "the progress window has the keyboard: " + progress.focus)
        # The window says why nothing moves.
        gui.photograph("sauvegarde-en-attente", gui.window("Progression sauvegarde", WAITING_TEXT))
        gui.keys("Escape")
        # The engine takes the request in its wait: the backup ends while the lock is held.
        result = gui.window("Sauvegarde de données - Opération terminée", "annulée", 15)
        fcntl.flock(operation, fcntl.LOCK_UN)
        gui.photograph("sauvegarde-annulee", result)
        gui.keys("Return")
        gui.window(main_title)
        check(not os.path.exists(quick), "a cancelled backup leaves no archive")

        # The wizard: Échap while the phase is stalled asks at once (the worker is paused
        # at its next safe point), and the answer ends the backup.
        fcntl.flock(operation, fcntl.LOCK_EX)
        wizard_archive = os.path.join(work, "assistant-attente.zip")
        backup_wizard_to_archive(gui, wizard_archive)
        gui.keys("alt+s")
        gui.window("Sauvegarde des données", "L'assistant est maintenant prêt")
        gui.keys("alt+s")
        page = gui.window("Sauvegarde des données", WAITING_TEXT)
        gui.photograph("assistant-en-attente", page)
        asked = time.monotonic()
        gui.keys("Escape")
        question = gui.window("zav", "abandonner la sauvegarde", 10)
        waited = time.monotonic() - asked
        check(waited < 5, "the cancel question took %.1f s" % waited)
        gui.photograph("assistant-abandon", question)
        gui.keys("alt+o")
        page = gui.window("Sauvegarde des données", "annulée", 15)
        fcntl.flock(operation, fcntl.LOCK_UN)
        gui.photograph("assistant-annule", page)
        gui.keys("Return")
        gui.window(main_title)
        check(not os.path.exists(wizard_archive), "a cancelled backup leaves no archive")

        # The restore wizard: the restore waits for the folder operation before it locks
        # the destination; Échap asks at once, and the answer ends it on the error page.
        restored = os.path.join(work, "restaure-attente")
        fcntl.flock(operation, fcntl.LOCK_EX)
        restore_wizard_past_archive(gui, archive)
        gui.window("Restauration d'une sauvegarde", "Veuillez choisir votre type de restauration")
        gui.keys("alt+s")
        gui.window("Restauration d'une sauvegarde", "Pour quelles raisons")
        gui.keys("alt+s")
        gui.window("Restauration d'une sauvegarde", "Sélection de l'exercice à restaurer")
        gui.replace_text(restored)
        time.sleep(0.5)
        gui.keys("alt+s")
        gui.window("Restauration d'une sauvegarde", "Lorsque vous appuierez")
        gui.keys("alt+s")
        time.sleep(1.5)
        gui.photograph("restauration-en-attente", gui.window("Restauration d'une sauvegarde"))
        # The run has begun: the wizard cannot be taken back to its destination meanwhile.
        gui.keys("alt+p")
        check(not gui.window("Restauration d'une sauvegarde").shows("Indiquez le dossier de destination"),
              "Précédent left a restore waiting for the folder operation")
        asked = time.monotonic()
        gui.keys("Escape")
        question = gui.window("zav", "abandonner la restauration", 10)
        waited = time.monotonic() - asked
        check(waited < 5, "the restore's cancel question took %.1f s" % waited)
        gui.keys("alt+o")
        fcntl.flock(operation, fcntl.LOCK_UN)
        page = gui.window("Restauration d'une sauvegarde", "annulée", 60)
        gui.photograph("restauration-annulee", page)
        gui.keys("Return")
        gui.window(main_title)
        check(not os.path.exists(os.path.join(restored, "Dupont.cpt")), "a cancelled restore puts no file in place")
        check(gui.quit() == 0, "zav gui ended badly")
    finally:
        operation.close()
        if gui:
            gui.kill()
        xvfb.stop()
        shutil.rmtree(work, ignore_errors=True)


def backup_wizard_to_archive(gui, archive):
    """The backup wizard opened from the main window and walked to its archive page, the
    archive typed there."""
    gui.keys("alt+a")
    gui.window("Sauvegarde des données", "Bienvenue dans l'assistant")
    gui.keys("alt+s")
    gui.window("Sauvegarde des données", "Veuillez choisir votre type de sauvegarde")
    gui.keys("alt+s")
    gui.window("Sauvegarde des données", "où seront stockées les données")
    gui.replace_text(archive)


def restore_wizard_past_archive(gui, archive):
    """The restore wizard opened from the main window, the archive given on its archive
    page and that page left."""
    gui.keys("alt+t")
    gui.window("Restauration d'une sauvegarde", "Bienvenue dans l'assistant")
    gui.keys("alt+s")
    gui.window("Restauration d'une sauvegarde", "Chemin de la sauvegarde")
    gui.replace_text(archive)
    gui.keys("alt+s")


def reopen_backup_dialog(gui, main_title):
    """The backup dialog closed and opened again: its archive box has the keyboard."""
    gui.window("Sauvegarde des données", "Veuillez saisir un fichier de destination")
    gui.keys("Escape")
    gui.window(main_title)
    gui.keys("alt+r")
    return gui.window("Sauvegarde des données", "Veuillez saisir un fichier de destination")


def other_windows(zav, output):
    """The windows the journey passes by, photographed as a person meets them: the backup
    options, the message for a missing directory, the wizard's password page and the progress
    of a backup and of a restore while a large file is written (its name and percentage whole)."""
    work = tempfile.mkdtemp(prefix="zav-desktop-")
    root, folder = make_installation(zav, work)
    with open(os.path.join(folder, "COMPTA.1", "Grand livre.btr"), "wb") as data:
        for _ in range(48):
            data.write(os.urandom(1 << 20))
    xvfb = Xvfb()
    gui = None
    main_title = "Sauvegarde et restauration des dossiers"
    try:
        gui = Gui(zav, root, xvfb.display, output)
        gui.window(main_title)

        # The backup dialog: its options, then an archive in a directory that is not there.
        gui.keys("alt+r")
        dialog = gui.window("Sauvegarde des données", "Veuillez saisir un fichier de destination")
        shown = dialog.edits.get(27349, "")
        check(shown.startswith("/") and "\\" not in shown, "the proposed archive shows as a POSIX path: %r" % shown)
        gui.keys("alt+o")
        gui.photograph("options-avancees", gui.window("Options avancées"))
        gui.keys("Escape")
        reopen_backup_dialog(gui, main_title)
        absent = os.path.join(work, "absent", "sauvegarde.zip")
        gui.replace_text(absent)
        gui.keys("alt+s")
        message = gui.window("zav", "n'existe pas")
        check(message.shows(os.path.dirname(absent)), "the message names the missing directory: %r" % message.texts)
        gui.photograph("repertoire-absent", message)
        gui.keys("Return")

        # The same dialog's progress while the large file is stored.
        reopen_backup_dialog(gui, main_title)
        gui.replace_text(os.path.join(work, "rapide.zip"))
        gui.keys("alt+s")
        progress = gui.window("Progression sauvegarde", "Grand livre.btr", 60)
        gui.photograph("progression-sauvegarde", progress, accented=False)
        gui.window("zav", "Sauvegarde créée avec succès", 180)
        gui.keys("Return")
        gui.window(main_title)

        # The wizard with a password: its password page, then its progress page.
        wizard_archive = os.path.join(work, "assistant.zip")
        backup_wizard_to_archive(gui, wizard_archive)
        gui.keys("alt+c", "alt+s")
        page = gui.window("Sauvegarde des données", "Veuillez saisir deux fois le mot de passe")
        gui.type(PASSWORD)
        gui.keys("Tab")
        gui.type(PASSWORD)
        gui.photograph("assistant-sauvegarde-mot-de-passe", gui.window("Sauvegarde des données", "deux fois"))
        gui.keys("alt+s")
        gui.window("Sauvegarde des données", "L'assistant est maintenant prêt")
        gui.keys("alt+s")
        page = gui.window("Sauvegarde des données", "Grand livre.btr", 60)
        gui.photograph("assistant-sauvegarde-progression", page, accented=False)
        gui.window("Sauvegarde des données", "La sauvegarde s'est déroulée avec succès", 180)
        gui.keys("Return")
        gui.window(main_title)

        # The restore wizard over that archive: its password page and its progress page.
        restored = os.path.join(work, "donnees", "Dupont restauré")
        restore_wizard_past_archive(gui, wizard_archive)
        page = gui.window("Restauration d'une sauvegarde", "mot de passe")
        gui.type(PASSWORD)
        gui.photograph("assistant-restauration-mot-de-passe", gui.window("Restauration d'une sauvegarde", "mot de passe"))
        gui.keys("alt+s")
        gui.window("Restauration d'une sauvegarde", "Veuillez choisir votre type de restauration")
        gui.keys("alt+s")
        page = gui.window("Restauration d'une sauvegarde", "Pour quelles raisons")
        gui.type_into(REASON, "Restauration d'une sauvegarde")
        gui.photograph("assistant-restauration-raisons", gui.window("Restauration d'une sauvegarde", "Pour quelles raisons"))
        gui.keys("alt+s")
        gui.window("Restauration d'une sauvegarde", "Sélection de l'exercice à restaurer")
        gui.keys("ctrl+a")
        gui.type_into(restored, "Restauration d'une sauvegarde")
        time.sleep(0.5)
        gui.keys("alt+s")
        gui.window("Restauration d'une sauvegarde", "Lorsque vous appuierez")
        gui.keys("alt+s")
        page = gui.window("Restauration d'une sauvegarde", "Grand livre.btr", 60)
        gui.photograph("assistant-restauration-progression", page, accented=False)
        gui.window("Restauration d'une sauvegarde", "succès", 180)
        gui.keys("Return")
        gui.window(main_title)

        # A complete backup holds several folders: the restore asks which one.
        complete = os.path.join(work, "complete.zip")
        made = zav_cli(zav, root, "backup", "--all", "--out", complete)
        check(made.returncode == 0, "zav backup --all failed: " + made.stderr)
        restore_wizard_past_archive(gui, complete)
        gui.window("Restauration d'une sauvegarde", "Veuillez choisir votre type de restauration")
        gui.keys("alt+s")
        page = gui.window("Restauration d'une sauvegarde", "Choix du dossier")
        check(any(item.startswith(COMPANY + " (Dossiers/Dupont/") for item in page.items),
              "each folder of the archive is named with its path there: %r" % page.items)
        gui.photograph("assistant-restauration-choix-du-dossier", page)
        gui.keys("Escape")
        if any(w.title == "zav" for w in gui.report()):
            gui.keys("alt+o")
        gui.window(main_title)
        check(gui.quit() == 0, "zav gui ended badly")
    finally:
        if gui:
            gui.kill()
        xvfb.stop()
        shutil.rmtree(work, ignore_errors=True)


def faked_backup(zav, root, folder, archive, days_ago):
    """A backup made days_ago days back (libfaketime), as if made then."""
    env = dict(os.environ, ZAV_ROOT=root, LD_PRELOAD="/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
               FAKETIME="-%dd" % days_ago, ASAN_OPTIONS="detect_leaks=0:verify_asan_link_order=0")
    made = subprocess.run([zav, "backup", "--folder", folder, "--out", archive, "--yes"], env=env,
                          capture_output=True, text=True, timeout=120)
    check(made.returncode == 0, "the backup of %d days ago failed: %s" % (days_ago, made.stderr))


def files_below(directory):
    found = {}
    for parent, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(parent, name)
            found[os.path.relpath(path, directory)] = path
    return found


def schedule_window(gui, zav, root, schedule_env, main_title):
    """A schedule set through the window shows in zav schedule list, and goes when removed there."""
    title = "Planification des sauvegardes"
    def listed():
        result = subprocess.run([zav, "schedule", "list", "--json"], env=dict(schedule_env, ZAV_ROOT=root),
                                capture_output=True, text=True)
        check(result.returncode == 0, "zav schedule list failed: " + result.stderr)
        return json.loads(result.stdout)["schedules"]

    gui.keys("alt+p")
    window = gui.window(title, "Aucune planification.")
    check(window.edits.get(1401, "").startswith(COMPANY), "the open folder is the one proposed: %r" % window.edits)
    check("QLineEdit 1402" in window.focus, "the time box has the keyboard: " + window.focus)
    gui.replace_text("03:15")
    gui.keys(*(["Tab"] * 6), "space", "Tab", "space", "Tab")  # sam and dim cleared, then the number kept
    gui.replace_text("5")
    gui.keys("alt+e")
    window = gui.window(title, "Planification actuelle")
    said = window.edits.get(1413, "")
    check("Planification enregistrée : " + COMPANY + ", lun, mar, mer, jeu, ven à 03:15." in said and
          "systemctl --user enable --now" in said, "the window says what zav schedule set did: %r" % said)
    check(window.shows("Planification actuelle : lun, mar, mer, jeu, ven à 03:15"), "shown: %r" % window.texts)
    check(window.shows("Prochaine exécution : inconnue"), "no user manager: no next run: %r" % window.texts)
    check(window.shows("Dernière exécution : jamais exécutée"), "never run: %r" % window.texts)
    gui.photograph("planification", window)
    schedules = listed()
    check(len(schedules) == 1 and schedules[0]["label"] == COMPANY and schedules[0]["keep"] == 5 and
          schedules[0]["when"] == "lun, mar, mer, jeu, ven à 03:15" and schedules[0]["kind"] == "systemd",
          "zav schedule list shows the schedule set in the window: %r" % schedules)
    units = os.path.join(schedule_env["XDG_CONFIG_HOME"], "systemd", "user")
    check(any(name.endswith(".timer") for name in os.listdir(units)), "the timer is written")

    # Removed from the window: gone from the list and the units.
    gui.keys("alt+u")
    window = gui.window(title, "Aucune planification.")
    check("Planification supprimée : " + COMPANY in window.edits.get(1413, ""), "said: %r" % window.edits)
    check(listed() == [], "zav schedule list shows no schedule once removed")
    check(not any(name.endswith(".timer") for name in os.listdir(units)), "the timer is removed")

    # The complete backup: the last line of the list, every day at the proposed time.
    def focus(control):
        for _ in range(20):  # Tab goes round the window
            if control in gui.window(title).focus:
                return
            gui.keys("Tab")
        check(False, "Tab never reaches " + control)
    focus("QComboBox 1401")
    gui.keys("End")
    gui.window(title, "Aucune planification.")
    check(gui.window(title).edits.get(1401) == "Sauvegarde complète (tous les dossiers)", "the complete backup")
    gui.keys("Return")
    gui.window(title, "Planification actuelle : tous les jours à 02:00")
    schedules = listed()
    check([(s["id"], s["folder"], s["when"]) for s in schedules] == [("complete", "", "tous les jours à 02:00")],
          "zav schedule list shows the complete backup's schedule: %r" % schedules)
    gui.keys("alt+u")
    gui.window(title, "Aucune planification.")
    check(listed() == [], "the complete backup's schedule is removed")

    # A password file others may read is refused as zav schedule set refuses it; nothing is set.
    readable = os.path.join(schedule_env["XDG_CONFIG_HOME"], "lisible")
    with open(readable, "w") as secret:
        secret.write(PASSWORD + "\n")
    os.chmod(readable, 0o644)
    focus("QLineEdit 1406")
    gui.type_into(readable, title)
    gui.keys("Return")
    gui.window("zav", "lisible par lui seul (chmod 600)")
    gui.keys("Return")
    check("lisible par lui seul" in gui.window(title, "Aucune planification.").edits.get(1413, ""),
          "the refusal stays in the window")
    check(listed() == [], "a refused schedule is not stored")
    gui.keys("alt+f")
    gui.window(main_title)


def new_windows(zav, output):
    work = tempfile.mkdtemp(prefix="zav-desktop-")
    root, folder = make_installation(zav, work)
    # MARTIN's last backup ten days ago: overdue; DURAND never backed up: overdue; DUPONT today.
    # (The faked clock is kept to a small folder: a backup of large files under libfaketime
    # can hang in its finalisation.)
    others = {}
    for company, name in (("MARTIN & Cie", "Martin"), ("DURAND SA", "Durand")):
        others[company] = os.path.join(work, "donnees", name)
        made = zav_cli(zav, root, "folder", "create", others[company], "--company", company, "--exercises", "1")
        check(made.returncode == 0, "zav folder create failed: " + made.stderr)
    faked_backup(zav, root, others["MARTIN & Cie"], os.path.join(work, "martin.zip"), 10)
    with open(os.path.join(folder, "COMPTA.0", "Banque.btr"), "wb") as data:
        data.write(os.urandom(3000))
    with open(os.path.join(folder, "COMPTA.0", "Relevé été.btr"), "wb") as data:
        data.write(os.urandom(100))
    with open(os.path.join(folder, "COMPTA.1", "Grand livre.btr"), "wb") as data:
        data.write(os.urandom(8 << 20))
    archive = os.path.join(work, "dupont.zip")
    check(zav_cli(zav, root, "backup", "--folder", folder, "--out", archive, "--yes").returncode == 0, "backup failed")
    password_file = os.path.join(work, "mot-de-passe")
    with open(password_file, "w") as secret:
        secret.write(PASSWORD + "\n")
    os.chmod(password_file, 0o600)
    protected = os.path.join(work, "protege.zip")
    made = zav_cli(zav, root, "backup", "--folder", folder, "--out", protected, "--password-file", password_file, "--yes")
    check(made.returncode == 0, "the protected backup failed: " + made.stderr)
    fifo = os.path.join(work, "tube.zip")
    os.mkfifo(fifo)
    cut = os.path.join(work, "coupee.zip")  # a lying archive: its end, and the directory there, cut off
    with open(archive, "rb") as whole, open(cut, "wb") as half:
        half.write(whole.read()[: os.path.getsize(archive) // 2])
    schedule_env = {"XDG_CONFIG_HOME": os.path.join(work, "config"),
                    "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(work, "no-bus"),
                    "ZAV_TEST_EXTRACT_PAUSE_MS": "60"}
    xvfb = Xvfb()
    gui = None
    main_title = "Sauvegarde et restauration des dossiers"
    try:
        gui = Gui(zav, root, xvfb.display, output, schedule_env)
        schedule_env = dict(os.environ, XDG_RUNTIME_DIR=gui.env["XDG_RUNTIME_DIR"], ASAN_OPTIONS="detect_leaks=0",
                            **schedule_env)
        main = gui.window(main_title)
        def age(company):
            rows = [item.split(" | ") for item in main.items if item.startswith(company + " | ")]
            check(len(rows) == 1 and len(rows[0]) == 6, "one line of six columns for %s: %r" % (company, main.items))
            return rows[0][4]
        check(age(COMPANY) == "0 j", "DUPONT's backup of today is not overdue: %r" % main.items)
        check(age("MARTIN & Cie") == "10 j, EN RETARD", "MARTIN's backup is 10 days old, overdue: %r" % main.items)
        check(age("DURAND SA") == "aucune sauvegarde, EN RETARD", "DURAND never backed up: %r" % main.items)
        gui.photograph("fenetre-principale-retards", main)

        schedule_window(gui, zav, root, schedule_env, main_title)

        # The extraction window: the archive typed, its entries as a tree.
        title = "Extraire des fichiers d'une sauvegarde"
        gui.keys("alt+x")
        gui.window(title)
        gui.type_into(archive, title)
        gui.keys("Tab")
        window = gui.window(title, "fichier(s) dans l'archive")
        names = [entry[2].split("    (")[0] for entry in window.tree]
        check(names[:2] == ["Dossiers", "Dupont"] and "COMPTA.1" in names and "Banque.btr" in names and
              "Relevé été.btr" in names, "the entries show as a tree, accents whole: %r" % window.tree)
        modified = os.stat(os.path.join(folder, "COMPTA.0", "Relevé été.btr")).st_mtime
        shown = {"Relevé été.btr    (100 octets, %s)" % datetime.datetime.fromtimestamp(modified + ahead).strftime(
            "%d/%m/%Y %H:%M") for ahead in (0, 2)}  # a ZIP time has two-second steps
        check(any(entry[2] in shown for entry in window.tree),
              "a small file's size in bytes and its date: %r" % window.tree)
        banque = [entry for entry in window.tree if entry[2].startswith("Banque.btr")][0]
        check(banque[0] == 3 and "(2,9 Ko, " in banque[2], "a file shows its size and date: %r" % (banque,))
        check("QTreeWidget 1504" in window.focus, "the tree has the keyboard once opened: " + window.focus)
        # Banque.btr alone in COMPTA.0, and COMPTA.1 ticked: all it holds.
        def ticked():
            return sorted(entry[2].split("    (")[0] for entry in gui.window(title).tree if entry[1])
        gui.type("Banque")
        gui.keys("space")
        gui.type("COMPTA.1")
        gui.keys("space")
        check(ticked() == sorted(["Banque.btr", "COMPTA.1", "Ecritures.btr", "Ecritures1.btr", "Ecritures2.btr",
                                  "Exercice.btr", "Grand livre.btr"]), "a directory ticks its contents: %r" % ticked())
        gui.photograph("extraction-choix", gui.window(title))
        # COMPTA.1's Exercice.btr cleared: COMPTA.1 no longer takes all it holds, the others stay.
        gui.type("Exercice")
        gui.keys("space")
        check(ticked() == sorted(["Banque.btr", "Ecritures.btr", "Ecritures1.btr", "Ecritures2.btr", "Grand livre.btr"]),
              "a file cleared clears its directory alone: %r" % ticked())
        gui.keys("space")  # ticked again, the last of COMPTA.1: the directory with it
        check("COMPTA.1" in ticked() and "Exercice.btr" in ticked(), "the directory is whole again: %r" % ticked())
        gui.keys("space")
        check("COMPTA.1" not in ticked(), "and cleared again: %r" % ticked())

        # Into the registered folder's directory: refused, nothing written.
        gui.keys("Tab")  # the password box is off: the archive is not protected
        gui.type_into(os.path.join(folder, "extrait"), title)
        gui.keys("Return")
        refused = gui.window("zav", "dossier inscrit", 60)
        gui.photograph("extraction-refusee", refused, accented=False)
        gui.keys("Return")
        check(not os.path.exists(os.path.join(folder, "extrait")), "nothing is made in the registered folder")

        # Stopped while it runs: the window answers, and nothing is kept.
        stopped = os.path.join(work, "arretee")
        check("QLineEdit 1506" in gui.window(title).focus, "the destination box has the keyboard again")
        gui.replace_text(stopped)
        gui.keys("Return")
        running = gui.window(title, "Extraction en cours", 60)
        gui.photograph("extraction-en-cours", running, accented=False)
        gui.keys("Escape")
        cancelled = gui.window("zav", "Extraction annulée", 30)
        gui.keys("Return")
        check(not os.path.exists(stopped) or not os.listdir(stopped), "a stopped extraction keeps nothing")

        # Extracted: the ticked files, byte for byte, and nothing else.
        destination = os.path.join(work, "extrait")
        check("QLineEdit 1506" in gui.window(title).focus, "the destination box has the keyboard again")
        gui.replace_text(destination)
        gui.keys("Return")
        expected = {os.path.join("Dossiers", "Dupont", "COMPTA.1", name)
                    for name in os.listdir(os.path.join(folder, "COMPTA.1")) if name != "Exercice.btr"}
        expected.add(os.path.join("Dossiers", "Dupont", "COMPTA.0", "Banque.btr"))
        done = gui.window("zav", "fichier(s) extrait(s)", 120)
        check(done.shows("%d fichier(s) extrait(s) dans %s" % (len(expected), destination)),
              "the result says so: %r" % done.texts)
        gui.photograph("extraction-terminee", done, accented=False)
        gui.keys("Return")
        extracted = files_below(destination)
        check(set(extracted) == expected, "exactly the ticked files: %r" % sorted(extracted))
        for relative, path in extracted.items():
            with open(path, "rb") as got, open(os.path.join(folder, os.path.relpath(relative, os.path.join("Dossiers", "Dupont"))), "rb") as saved:
                check(got.read() == saved.read(), "%s is extracted byte for byte" % relative)
        gui.keys("Escape")
        gui.window(main_title)
        extract_protected(gui, title, main_title, folder, fifo, cut, protected, os.path.join(work, "protege"))
        check(gui.quit() == 0, "zav gui ended badly")
    finally:
        if gui:
            gui.kill()
        xvfb.stop()
        shutil.rmtree(work, ignore_errors=True)


def extract_protected(gui, title, main_title, folder, fifo, cut, protected, destination):
    """A FIFO named as the archive is refused at once, a cut archive too; a protected
    archive's file comes back with its password only."""
    gui.keys("alt+x")
    gui.window(title)
    gui.type_into(fifo, title)
    gui.keys("Tab")
    gui.window("zav", "n'est pas un fichier ordinaire", 30)
    gui.keys("Return")
    check("QLineEdit 1501" in gui.window(title).focus, "the archive box has the keyboard again")
    gui.replace_text(cut)
    gui.keys("Tab")
    wait_for(lambda: any(w.title == "zav" for w in gui.report()), "the cut archive's refusal", 30)
    gui.keys("Return")
    check(not gui.window(title).tree, "a refused archive shows no entry")
    check("QLineEdit 1501" in gui.window(title).focus, "the archive box has the keyboard again")
    gui.replace_text(protected)
    gui.keys("Tab")
    gui.window(title, "fichier(s) dans l'archive", 60)
    gui.type("Banque")
    gui.keys("space", "Tab")  # the password box, on for a protected archive
    gui.type("mauvais")
    gui.keys("Tab")
    gui.type_into(destination, title)
    gui.keys("Return")
    gui.window("zav", "Le mot de passe est incorrect", 60)
    gui.keys("Return")
    check(not os.path.exists(destination), "a wrong password leaves no destination behind")
    gui.keys("shift+Tab", "ctrl+a")
    gui.type(PASSWORD)
    gui.keys("Tab", "Return")
    gui.window("zav", "1 fichier(s) extrait(s) dans " + destination, 60)
    gui.keys("Return")
    extracted = os.path.join(destination, "Dossiers", "Dupont", "COMPTA.0", "Banque.btr")
    with open(extracted, "rb") as got, open(os.path.join(folder, "COMPTA.0", "Banque.btr"), "rb") as saved:
        check(got.read() == saved.read(), "the protected file is extracted byte for byte")
    check(list(files_below(destination)) == [os.path.relpath(extracted, destination)], "only the ticked file")
    gui.keys("Escape")
    gui.window(main_title)


def main():
    zav, output, case = sys.argv[1], sys.argv[2], sys.argv[3]
    output = os.path.join(output, case)
    shutil.rmtree(output, ignore_errors=True)
    os.makedirs(output)
    try:
        {"journey": journey, "stalled-backup": stalled_backup, "other-windows": other_windows,
         "new-windows": new_windows}[case](
            os.path.abspath(zav), output)
    except Failure as failure:
        print("FAILED: %s (pictures in %s)" % (failure, output))
        return 1
    print("ok, pictures in " + output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
