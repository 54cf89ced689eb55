#!/usr/bin/python3
"""An independent browser engine loads the library: QtWebKit (Debian's python3-pyqt5.qtwebkit)
lists the library's five types in navigator.mimeTypes, and a page that embeds the
remote-control type is refused with "The browser is not GTK2 based" in the log (the engine
hosts plug-ins windowless, so its toolkit answer is an error), then loads to its end.

  qtwebkit_check.py LIBRARY

Exits 0 when both hold, 1 otherwise, 77 when QtWebKit for Python is not installed (or
KM_QTWEBKIT_SKIP gives a reason to skip: the engine opens plug-ins with RTLD_DEEPBIND,
which a sanitized library's runtime refuses). Run it
with Debian's python3 (a pyenv one lacks PyQt5), under an X server, without
XDG_CURRENT_DESKTOP (Qt would load its GTK 3 theme, which crashes beside a GTK 2 library).
"""
import os
import shutil
import sys
import tempfile

TYPES = [
    "application/x-vornhex-kmperfview",
    "application/x-vornhex-kmfiletransfer",
    "application/x-vornhex-kmremotecontrol",
    "application/x-vornhex-kmchat",
    "application/x-vornhex-kmversion",
]
REFUSAL = "The browser is not GTK2 based"


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    if os.environ.get("KM_QTWEBKIT_SKIP"):
        print("qtwebkit_check: skipped, " + os.environ["KM_QTWEBKIT_SKIP"])
        return 77
    try:
        from PyQt5.QtCore import QTimer, QUrl
        from PyQt5.QtWebKit import QWebSettings
        from PyQt5.QtWebKitWidgets import QWebView
        from PyQt5.QtWidgets import QApplication
    except ImportError as error:
        print("qtwebkit_check: skipped, QtWebKit for Python is missing (%s)" % error)
        return 77

    work = tempfile.mkdtemp(prefix="km-qtwebkit-")
    try:
        plugins = os.path.join(work, "plugins")
        os.mkdir(plugins)
        os.symlink(os.path.abspath(sys.argv[1]), os.path.join(plugins, "libkmctrl.so"))
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, ".zelvaro"), mode=0o700)
        open(os.path.join(home, ".zelvaro", "enable_log"), "w").close()
        os.environ["HOME"] = home
        os.environ["QTWEBKIT_PLUGIN_PATH"] = plugins

        app = QApplication(sys.argv[:1])
        QWebSettings.globalSettings().setAttribute(QWebSettings.PluginsEnabled, True)
        view = QWebView()
        outcome = {}

        def loaded(ok):
            listed = view.page().mainFrame().evaluateJavaScript(
                "var t = []; for (var i = 0; i < navigator.mimeTypes.length; i++)"
                " t.push(navigator.mimeTypes[i].type); t.join(',')")
            outcome["loaded"] = ok
            outcome["types"] = (listed or "").split(",")
            app.quit()

        view.loadFinished.connect(loaded)
        view.setHtml('<html><body><embed type="application/x-vornhex-kmremotecontrol" width="200" height="100">'
                     '</body></html>', QUrl("http://localhost/"))
        view.show()
        QTimer.singleShot(60000, app.quit)
        app.exec_()

        with open(os.path.join(home, ".zelvaro", "kmctrl.log"), errors="replace") as log_file:
            log = log_file.read()
        failures = []
        if not outcome.get("loaded"):
            failures.append("the page did not load")
        missing = [t for t in TYPES if t not in outcome.get("types", [])]
        if missing:
            failures.append("navigator.mimeTypes lacks %s (it has %s)" % (missing, outcome.get("types")))
        if REFUSAL not in log:
            failures.append("the log lacks %r:\n%s" % (REFUSAL, log))
        for failure in failures:
            print("qtwebkit_check: " + failure)
        if not failures:
            print("qtwebkit_check: five types listed, the page embedding the remote-control type refused and loaded")
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
