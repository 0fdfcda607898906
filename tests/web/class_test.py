#!/usr/bin/env python3
"""A class in headless Chromium, each person in a browser profile of their
own: the teacher fills in the scenario form; a trainee opens its link and
finds the form's .sim in the Files, and its replay gives the native batch
run's .out to the digit; three trainees open a link with a seed per name and
a prediction, run it and hand in their results; the teacher's class view
pools them (three rows, the seeds the documented function gives, each run
equal to the native one with that seed, the long run equal to the native
one), refuses another scenario's result, and its CSV is the table that
tavrek-class makes of the same results and scenario. The README's pictures
of the class are this test's screenshots (class-form, class-link,
class-view).

    class_test.py PAGE_DIR NATIVE_TAVREK NATIVE_TAVREK_CLASS [SCREENSHOT_DIR]

Exits 77 (skipped) when Chromium, its driver or Selenium is missing."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test as bt  # noqa: E402  (skips without Selenium)
from selenium.webdriver.common.by import By  # noqa: E402


def batch_script(cycles):
    # B, Enter on the only .sim, both names, both quit points, the end of the
    # chart, the cycles and the last key.
    return ("key b\nkey Enter\nline\nline\nkey Space\nkey Space\nkey Space\nkey Space\n"
            "line %d\nkey Space\n" % cycles)


def trainee_seed(name, base):
    """The documented seed of a trainee: 1 + (FNV-1a(name) + base) mod 32767,
    over the name's UTF-8 bytes, trimmed, its blanks folded, in lower case."""
    h = 0x811C9DC5
    for b in " ".join(name.split()).lower().encode("utf-8"):
        h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
    return 1 + (h + base) % 32767


class Person(bt.Page):
    def open(self, url):
        self.driver.get(url)
        self.until(lambda: self.js("return window.tavrekPage && tavrekPage.inKeyWait"),
                   "the first key wait")
        self.js("tavrekPage.steadyPhase = true")
        self.keep_blobs()
        self.screen = self.driver.find_element(By.ID, "screen")

    def fill(self, values):
        """Form fields by id, as typed: each gets its value and an input event."""
        for key, value in values.items():
            self.js("""const e = document.getElementById(arguments[0]);
                       if (e.type === 'checkbox') e.checked = arguments[1]; else e.value = arguments[1];
                       e.dispatchEvent(new Event('input', {bubbles: true}));
                       e.dispatchEvent(new Event('change', {bubbles: true}));""", key, value)

    def text(self, element_id):
        return self.js("const e = document.getElementById(arguments[0]);"
                       "return e ? (e.value !== undefined && e.tagName !== 'PRE' ? e.value : e.textContent) : null",
                       element_id)

    def shot(self, element_id, path):
        element = self.driver.find_element(By.ID, element_id)
        self.js("arguments[0].scrollIntoView()", element)
        element.screenshot(path)

    def play(self, script):
        self.screen.click()
        self.run_script(script, None, None)


def teacher_form(teacher, seed_mode, predict, last_index="1.6"):
    teacher.js("document.getElementById('class-form').open = true")
    values = {"tf-name": "lesson", "tf-method": "Q", "tf-distribution": "G",
              "tf-seed-mode": seed_mode, "tf-seed": "4711", "tf-width": "5", "tf-factor": "0.5",
              "tf-speed": "0", "tf-history": "2", "tf-predict": predict,
              "tf-predict-month": "3"}
    teacher.fill(values)
    months = {"tf-eh0": "8", "tf-th0": "1", "tf-eh1": "12", "tf-th1": "1.2"}
    for k in range(12):
        months["tf-ep%d" % k] = str(6 + 2 * k)
        months["tf-tp%d" % k] = "1" if k < 6 else "1.6" if k < 11 else last_index
    teacher.fill(months)
    return teacher.text("tf-sim"), teacher.text("tf-link")


def native_run(binary, folder, files, cycles):
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    bt.run_native(binary, folder, batch_script(cycles))


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    page_dir, native, native_class = (os.path.abspath(p) for p in sys.argv[1:4])
    for tool in ("chromium", "chromedriver"):
        if not shutil.which(tool):
            bt.skip(tool + " is not installed")
    if not os.path.exists(os.path.join(page_dir, "tavrek-class.wasm")):
        bt.skip("the web page was not built (emscripten is not installed)")
    work = tempfile.mkdtemp(prefix="tavrek-class-")
    shots = sys.argv[4] if len(sys.argv) > 4 else os.path.join(work, "shots")
    os.makedirs(shots, exist_ok=True)
    server, base = bt.serve(page_dir)
    people = []
    try:
        def person(name):
            p = Person(base, os.path.join(work, "profile-" + name))
            people.append(p)
            return p

        teacher = person("teacher")
        teacher.open(base)
        # The form's own controls keep their keys: none reaches the program.
        teacher.js("document.getElementById('class-form').open = true")
        taken = teacher.js("return tavrekPage.keysTaken")
        teacher.driver.find_element(By.ID, "tf-method").send_keys(bt.Keys.ARROW_DOWN)
        teacher.driver.find_element(By.ID, "tf-factor").send_keys("x.5")
        if (teacher.js("return document.getElementById('tf-method').value") != "Q" or
                teacher.js("return document.getElementById('tf-factor').value") != "1.5" or
                teacher.js("return tavrekPage.keysTaken") != taken):
            raise AssertionError("keys in the form went to the program")
        sim, link = teacher_form(teacher, "fixed", False, last_index="2.5")
        teacher.shot("class-form", os.path.join(shots, "class-form.png"))
        if "\n4711    ...Use Clock" not in sim:
            raise AssertionError("the fixed seed is not in line 3:\n" + sim)

        # The first trainee: the form's .sim from the link, then its replay.
        first = person("first")
        first.open(link)
        first.until(lambda: "lesson.sim" in first.files(), "lesson.sim in the Files")
        got = first.files()["lesson.sim"].decode("latin-1")
        if got != sim:
            raise AssertionError("the linked scenario differs from the form's:\n%s\n---\n%s" % (got, sim))
        if "press B" not in first.text("class-panel"):
            raise AssertionError("the panel does not say to press B: " + first.text("class-panel"))
        first.play(batch_script(500))
        native_run(native, os.path.join(work, "first"), {"lesson.sim": sim.encode("latin-1")}, 500)
        bt.expect_same_files(first.files(), os.path.join(work, "first"), ["lesson.out", "lesson.win"])
        first.until(lambda: first.text("cp-code"), "the first trainee's result code")
        other_code = first.text("cp-code")

        # Three trainees, a seed each from their names, with predictions.
        sim2, link2 = teacher_form(teacher, "name", True)
        if "&seed=name&predict=3" not in link2:
            raise AssertionError("the link asks for no name and prediction: " + link2)
        teacher.shot("tf-share", os.path.join(shots, "class-link.png"))
        names = ["Anna Berg", "Ben", "Cleo"]
        codes, seeds, result_files = [], [], []
        for number, name in enumerate(names):
            t = person("trainee%d" % number)
            t.open(link2)
            t.fill({"cp-name": name, "cp-predict": str(85 + number), "cp-predict-month": "90"})
            t.driver.find_element(By.ID, "cp-put").click()
            t.until(lambda: "lesson.sim" in t.files(), "lesson.sim in %s's Files" % name)
            trainee_sim = t.files()["lesson.sim"]
            seed = trainee_seed(name, 4711)
            line3 = trainee_sim.decode("latin-1").split("\n")[2]
            if int(line3.split()[0]) != seed:
                raise AssertionError("%s's seed line %r, not %d" % (name, line3, seed))
            seeds.append(seed)
            t.play(batch_script(300))
            t.until(lambda: t.text("cp-code"), "%s's result code" % name)
            codes.append(t.text("cp-code"))
            if number == 0:
                t.shot("class-panel", os.path.join(shots, "class-result.png"))
            result = t.link_text("cp-file")
            path = os.path.join(work, "results", "result%d.csv" % number)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(result)
            result_files.append(path)
            # The trainee's run is the native run of the same file.
            folder = os.path.join(work, "native-%d" % number)
            native_run(native, folder, {"lesson.sim": trainee_sim}, 300)
            native_csv = open(os.path.join(folder, "lesson.csv"), encoding="latin-1", newline="").read()
            plain = "".join(line for line in result.splitlines(True)
                            if not line.startswith(("# trainee", "# scenario", "# prediction")))
            if plain != native_csv:
                raise AssertionError("%s's result is not the native run's table:\n%s\n---\n%s"
                                     % (name, plain, native_csv))
            if "You predicted %d %% overall" % (85 + number) not in t.text("cp-result"):
                raise AssertionError("no prediction beside the result: " + t.text("cp-result"))
        if len(set(seeds)) != 3:
            raise AssertionError("the seeds are not different: %s" % seeds)

        # The class view: three rows, and another scenario's result refused.
        view = teacher.js("return document.getElementById('tf-class-view').href")
        teacher.driver.get(view)
        teacher.until(lambda: teacher.js("return window.tavrekClassView !== undefined"), "the class view")
        teacher.fill({"cv-codes": "\n".join(codes)})
        teacher.driver.find_element(By.ID, "cv-add").click()
        teacher.until(lambda: teacher.js("return tavrekClassView.truthReady && "
                                         "/\\(truth\\)/.test(tavrekClassView.csv || '')"),
                      "the class table with the long run")
        rows = teacher.js("return tavrekClassView.csv").strip().split("\r\n")
        if len(rows) != 5 or not rows[4].startswith("(truth),"):
            raise AssertionError("not three rows and the long run: %s" % rows)
        # The long run is the native trainer's 250,000 cycles of the teacher's file.
        truth_dir = os.path.join(work, "native-truth")
        native_run(native, truth_dir, {"lesson.sim": sim2.encode("latin-1")}, 250000)
        truth_table = open(os.path.join(truth_dir, "lesson.csv"), encoding="latin-1").read()
        within = [line.split(",")[4] for line in truth_table.splitlines()
                  if line and line[0].isdigit() or line.startswith("overall")]
        truth_fields = rows[4].split(",")
        if truth_fields[2] != "250000" or truth_fields[3:16] != within[12:] + within[:12]:
            raise AssertionError("the long run differs from the native one:\n%s\n%s"
                                 % (rows[4], within))
        for row, name, seed in zip(rows[1:], names, seeds):
            if not row.startswith("%s,%d," % (name, -seed)):
                raise AssertionError("row %r is not %s with seed %d" % (row, name, -seed))
        teacher.fill({"cv-codes": other_code})
        teacher.driver.find_element(By.ID, "cv-add").click()
        said = teacher.text("cv-message")
        if "another scenario" not in said:
            raise AssertionError("another scenario's result was not refused: " + said)
        if len(teacher.js("return tavrekClassView.csv").strip().split("\r\n")) != len(rows):
            raise AssertionError("another scenario's result was added")
        teacher.shot("cv-page", os.path.join(shots, "class-view.png"))

        # tavrek-class on the same three results: the same table.
        pooled = os.path.join(work, "pooled")
        os.makedirs(pooled)
        with open(os.path.join(pooled, "lesson.sim"), "w", encoding="latin-1", newline="") as f:
            f.write(sim2)
        done = subprocess.run([native_class, "--out", os.path.join(pooled, "class"), "--scenario",
                               os.path.join(pooled, "lesson.sim")] + result_files,
                              capture_output=True, timeout=bt.WAIT_SECONDS)
        if done.returncode != 0:
            raise AssertionError("tavrek-class failed: " + done.stderr.decode())
        table = open(os.path.join(pooled, "class.csv"), encoding="utf-8", newline="").read()
        page_table = teacher.js("return tavrekClassView.csv")
        if page_table != table:
            raise AssertionError("tavrek-class's table differs from the page's:\n%s\n---\n%s"
                                 % (table, page_table))
        print("class: the linked scenario equals the form's, its replay the native run; "
              "3 trainees pooled with seeds %s; screenshots in %s" % (seeds, shots))
        if not shots.startswith(work):
            shutil.rmtree(work, ignore_errors=True)
        return 0
    finally:
        for p in people:
            p.driver.quit()
        server.shutdown()


if __name__ == "__main__":
    sys.exit(main())
