/*
 * Turns one table of commands into the help zav gives: the general usage, the usage of one
 * command, a roff manual page and a bash completion script. Each writer walks the table, builds a
 * string and returns it; none prints or keeps state, so the order of calls is free. Find picks the
 * entry for the words typed, and the one-command usage takes such an entry. Exit codes, common
 * options, environment variables, files and the completion's value lists are written by hand
 * inside the writers, so a change to one has to be repeated wherever it appears.
 */
#include "CommandHelp.h"

#include <set>
#include <sstream>

namespace CommandHelp {

namespace {

// Common to all commands, so it stands in no entry of kCommands: Usage(command) and ManPage add it
// themselves, while Usage() and BashCompletion spell --root out by hand.
const Option kRoot = {"--root DIR",
                      "l'installation (par défaut $ZAV_ROOT, sinon le répertoire de données de l'utilisateur)"};
const Option kJson = {"--json", "le résultat en un objet JSON sur la sortie standard"};
const Option kPasswordFile = {"--password-file F", "le mot de passe est la première ligne du fichier F"};
const Option kYes = {"--yes", "répond « oui » d'avance aux questions (remplacer, écraser)"};

// Entry order is the order of Usage() and of the manual page. A synopsis may span lines, but an
// option's spelling and text must each stay on one, because the manual page gives them one line
// each. CommandLine keeps its own sets of accepted names: an option added here is still refused by
// Parse until it is added there too, as a value option or a flag.
const std::vector<Command> kCommands = {
    {"init",
     "init [--demo]",
     "Crée une installation dans la racine.",
     {{"--demo", "ajoute les dossiers de démonstration DURAND SA et MARTIN ET FILS"}},
     {"zav --root ~/zav init --demo"}},
    {"folder create",
     "folder create DIR --company NOM [--software CODE] [--exercises N]\n"
     "        [--password-file F | --password]",
     "Crée un dossier de gestion dans le répertoire DIR et l'inscrit dans l'installation.",
     {{"--company NOM", "la raison sociale du dossier"},
      {"--software CODE", "le code de l'application : COMPTA, GESCOM ou PAIE (par défaut COMPTA)"},
      {"--exercises N", "les exercices 0 à N-1 (par défaut 2)"},
      kPasswordFile,
      {"--password", "protège le dossier par le mot de passe de ZAV_PASSWORD, ou saisi deux fois"}},
     {"zav folder create ~/dossiers/Dupont --company \"DUPONT SARL\" --exercises 3"}},
    {"folders",
     "folders [--json]",
     "Liste les dossiers inscrits : société, application, répertoire, clé, dernière sauvegarde.",
     {kJson},
     {"zav folders"}},
    {"backup",
     "backup (--all | --folder NOM|DIR) [--out ZIP] [--password-file F | --password]\n"
     "        [--comment TEXTE] [--last-year-only] [--online] [--notify] [--yes] [--json]",
     "Sauvegarde un dossier, ou tous les dossiers avec la configuration, dans une archive ZIP "
     "et affiche le chemin de l'archive ; le code de sortie est 4 quand la sauvegarde est faite mais "
     "a laissé des fichiers de côté ou n'a pas pu s'inscrire dans un journal des événements.",
     {{"--all", "tous les dossiers et la configuration"},
      {"--folder NOM|DIR", "le dossier, par son répertoire ou sa raison sociale"},
      {"--out ZIP", "l'archive ; par défaut dans le répertoire des sauvegardes de l'installation"},
      kPasswordFile,
      {"--password", "chiffre l'archive avec le mot de passe de ZAV_PASSWORD, ou saisi deux fois"},
      {"--comment TEXTE", "le commentaire de l'archive"},
      {"--last-year-only", "seulement le dernier exercice du dossier"},
      {"--online", "envoie ensuite l'archive à la sauvegarde en ligne (zav online config)"},
      {"--notify", "annonce le résultat par une notification du bureau"},
      kYes,
      kJson},
     {"zav backup --folder \"DURAND SA\"", "zav backup --all --out ~/sauvegardes/complete.zip --comment \"Clôture\""}},
    {"archives",
     "archives (--folder NOM|DIR | --all) [--dir DIR | --online] [--password-file F] [--json]",
     "Liste les sauvegardes d'un dossier, ou les sauvegardes complètes, reconnues à leur contenu : "
     "heure, taille, protection, commentaire, type ; la plus récente d'abord.",
     {{"--folder NOM|DIR", "les sauvegardes de ce dossier"},
      {"--all", "les sauvegardes complètes"},
      {"--dir DIR", "le répertoire où chercher (par défaut celui des sauvegardes de l'installation)"},
      {"--online", "sur le serveur de la sauvegarde en ligne (zav online config)"},
      {"--password-file F", "lit avec ce mot de passe le marqueur chiffré des sauvegardes protégées"},
      kJson},
     {"zav archives --folder \"DURAND SA\""}},
    {"prune",
     "prune (--folder NOM|DIR | --all) (--keep-last N | [--keep-daily J] [--keep-weekly S]\n"
     "        [--keep-monthly M]) [--dir DIR | --online] [--password-file F] [--dry-run] [--json]",
     "Supprime les sauvegardes plus anciennes que la règle ne garde ; jamais la plus récente saine, "
     "jamais une sauvegarde attribuée sans certitude ni un autre fichier.",
     {{"--folder NOM|DIR", "les sauvegardes de ce dossier"},
      {"--all", "les sauvegardes complètes"},
      {"--keep-last N", "garde les N plus récentes"},
      {"--keep-daily J", "garde la plus récente de chacun des J derniers jours"},
      {"--keep-weekly S", "garde la plus récente de chacune des S dernières semaines"},
      {"--keep-monthly M", "garde la plus récente de chacun des M derniers mois"},
      {"--dir DIR", "le répertoire où chercher (par défaut celui des sauvegardes de l'installation)"},
      {"--online", "sur le serveur de la sauvegarde en ligne, par WebDAV"},
      {"--password-file F", "lit avec ce mot de passe le marqueur chiffré des sauvegardes protégées"},
      {"--dry-run", "montre ce qui serait supprimé, sans rien supprimer"},
      kJson},
     {"zav prune --folder \"DURAND SA\" --keep-last 5", "zav prune --all --keep-daily 7 --keep-weekly 4 --dry-run"}},
    {"schedule",
     "schedule set (--folder NOM|DIR | --all) --at HH:MM (--daily | --days lun,mar,...)\n"
     "        [--keep N] [--online] [--password-file F] [--out-dir DIR] [--cron]\n"
     "    zav schedule list [--json]\n"
     "    zav schedule remove (--folder NOM|DIR | --all)",
     "Planifie la sauvegarde d'un dossier, ou la sauvegarde complète, par un minuteur systemd de "
     "l'utilisateur (ou sa table crontab), la liste avec le résultat de la dernière exécution, ou la supprime.",
     {{"--folder NOM|DIR", "le dossier à sauvegarder"},
      {"--all", "la sauvegarde complète"},
      {"--at HH:MM", "l'heure de la sauvegarde"},
      {"--daily", "tous les jours"},
      {"--days lun,mar,...", "les jours de la semaine : lun, mar, mer, jeu, ven, sam, dim"},
      {"--keep N", "après une sauvegarde réussie, ne garde que les N plus récentes"},
      {"--online", "envoie ensuite l'archive à la sauvegarde en ligne"},
      {"--password-file F", "chiffre avec le mot de passe du fichier F (à l'utilisateur, mode 600)"},
      {"--out-dir DIR", "le répertoire des archives (par défaut celui des sauvegardes de l'installation)"},
      {"--cron", "dans la table crontab de l'utilisateur plutôt qu'un minuteur systemd"},
      kJson},
     {"zav schedule set --folder \"DURAND SA\" --at 02:30 --days lun,mar,mer,jeu,ven --keep 10", "zav schedule list"}},
    {"send",
     "send ZIP [--comment TEXTE] [--json]",
     "Envoie une archive déjà faite à la sauvegarde en ligne.",
     {{"--comment TEXTE", "le commentaire de l'envoi (par défaut celui de l'archive)"}, kJson},
     {"zav send ~/sauvegardes/complete.zip"}},
    {"online config",
     "online config --site URL --login NOM [--password-file F] [--ca-file F] [--json]",
     "Enregistre les paramètres de la sauvegarde en ligne : le site, le compte et son mot de passe.",
     {{"--site URL", "l'adresse https:// du site (http:// seulement vers cette machine)"},
      {"--login NOM", "le nom du compte"},
      {"--password-file F", "le mot de passe du compte est la première ligne de F ; sinon il est saisi deux fois"},
      {"--ca-file F", "un certificat d'autorité en plus pour le serveur (\"\" l'enlève)"},
      kJson},
     {"zav online config --site https://nas.cabinet.example/dav/ --login comptable"}},
    {"inspect",
     "inspect ZIP [--password-file F] [--json]",
     "Lit une archive comme l'assistant de restauration : son contenu, ses dossiers et leurs exercices.",
     {kPasswordFile, kJson},
     {"zav inspect ~/sauvegardes/complete.zip"}},
    {"verify",
     "verify ZIP [--password-file F] [--json]",
     "Vérifie toute une archive comme le ferait une restauration, sans rien écrire.",
     {kPasswordFile, kJson},
     {"zav verify ~/sauvegardes/complete.zip"}},
    {"restore",
     "restore ZIP (--folder CLÉ | --config) [--exercise NOM|all] [--dest DIR]\n"
     "        [--password-file F] [--reason TEXTE] [--yes] [--json]",
     "Restaure un dossier ou la configuration d'une archive et affiche la destination.",
     {{"--folder CLÉ", "le dossier de l'archive, par la clé que montre zav inspect"},
      {"--config", "la configuration et les données communes"},
      {"--exercise NOM|all", "un exercice, par son nom ou son numéro (par défaut tous)"},
      {"--dest DIR", "le répertoire de destination (par défaut celui que propose l'assistant)"},
      kPasswordFile,
      {"--reason TEXTE", "la raison, écrite dans le journal du dossier"},
      kYes,
      kJson},
     {"zav restore ~/sauvegardes/complete.zip --folder \"DURAND SA\" --dest ~/copie-durand"}},
    {"extract",
     "extract ZIP --dest DIR [MOTIF...] [--password-file F] [--json]",
     "Extrait d'une sauvegarde les fichiers dont le chemin dans l'archive correspond aux motifs (* et ?) "
     "dans un répertoire nouveau ou vide, avec les vérifications de la restauration et sans restaurer de dossier.",
     {{"--dest DIR", "le répertoire de destination, nouveau ou vide, hors des dossiers inscrits"},
      kPasswordFile,
      kJson},
     {"zav extract ~/sauvegardes/complete.zip --dest ~/extrait 'Dossiers/Durand/COMPTA.0/*'"}},
    {"log",
     "log (--folder NOM|DIR | FICHIER) [--json]",
     "Liste le journal des événements d'un dossier, ou d'un fichier journal.",
     {{"--folder NOM|DIR", "le dossier, inscrit ou non (une copie restaurée)"}, kJson},
     {"zav log --folder ~/copie-durand"}},
    {"gui",
     "gui [--dialog backup|wizard-backup|wizard-restore] [--folder NOM|DIR] [--install-entry]",
     "Ouvre la fenêtre principale, ou directement une fenêtre de sauvegarde ou de restauration.",
     {{"--dialog backup|wizard-backup|wizard-restore", "la fenêtre à ouvrir"},
      {"--folder NOM|DIR", "le dossier de la fenêtre (par défaut le premier inscrit)"},
      {"--install-entry", "ajoute « Sauvegarde et restauration » au menu des applications de l'utilisateur"}},
     {"zav gui", "zav gui --install-entry"}},
    {"help", "help [COMMANDE]", "Affiche l'aide de zav, ou celle d'une commande.", {}, {"zav help backup"}},
};

// Words of a synopsis' name that are a subcommand ("create" of "folder create").
std::string firstWord(const std::string& name) { return name.substr(0, name.find(' ')); }

void appendOptions(std::ostringstream& out, const std::vector<Option>& options) {
    for (const Option& option : options) {
        std::string spelling = option.spelling;
        // Pads to 24 characters so that the texts line up, yet keeps at least two blanks. "--json"
        // grows from 6 to 24; the 44 characters of --dialog with its three windows become 46 and
        // push only their own text to the right.
        spelling.resize(std::max<std::size_t>(spelling.size() + 2, 24), ' ');
        out << "  " << spelling << option.text << "\n";
    }
}

// roff: a text line as words, never read as a request or an escape.
std::string roff(const std::string& text) {
    // The result suits a single output line, since only its start is guarded against being read as
    // a request; longer text has to be split first, as ManPage does with a synopsis. Double quotes
    // pass through unchanged, so a text placed after a macro such as .B should hold none.
    std::string out;
    for (const char c : text) {
        // A backslash would begin an escape, and \e prints one instead. A bare hyphen may be
        // typeset as a typographic one, which spoils an option copied from the page; "--json"
        // therefore becomes \-\-json.
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // A dot or apostrophe that opens a line marks a request, which would be carried out or dropped
    // instead of printed. \& has no width and moves it off the start: ".nf" comes out as \&.nf.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

}  // namespace

// Callers get the table itself, not a copy, and Find's pointer leads into the same table, so both
// hold for the life of the process.
const std::vector<Command>& Commands() { return kCommands; }

// Whole first words are compared, so "folder" does not pick "folders". Words after the second are
// ignored, and for a one-word command so is the second: {"backup", "x"} gives backup, {"folder",
// "x"} gives nullptr.
const Command* Find(const std::vector<std::string>& words) {
    if (words.empty()) return nullptr;
    for (const Command& command : kCommands) {
        const std::string name = command.name;
        if (firstWord(name) != words[0]) continue;
        // "folder" alone stands for its one subcommand; another word after it names none.
        const std::size_t blank = name.find(' ');
        // The size test stands before words[1] so that a single word is not indexed past its end.
        // If two entries shared a first word, that word alone would give the earlier one.
        if (blank == std::string::npos || words.size() == 1 || words[1] == name.substr(blank + 1)) return &command;
    }
    return nullptr;
}

std::string Usage() {
    std::ostringstream out;
    out << "Usage : zav [--root DIR] COMMANDE [OPTIONS]\n"
           "  --root DIR    l'installation ; par défaut $ZAV_ROOT, sinon le répertoire de données de\n"
           "                l'utilisateur ; créée avec des dossiers de démonstration au premier usage\n"
           "  -h, --help    l'aide ; zav COMMANDE --help ou zav help COMMANDE : celle d'une commande\n"
           "  -V, --version la version de zav\n"
           "\n";
    // Only the first line of a synopsis gets "zav " here. Continuation lines carry their own
    // indent, and the further forms of schedule spell out "zav" in the table.
    for (const Command& command : kCommands) out << "  zav " << command.synopsis << "\n";
    // The exit codes are repeated in ManPage, and code 4 in the summary of backup; the three texts
    // have to change together.
    out << "\n"
           "Mots de passe : --password-file F, la variable ZAV_PASSWORD, ou une saisie sans écho.\n"
           "Codes de sortie : 0 succès, 1 échec, 2 usage incorrect, 3 annulé,\n"
           "4 sauvegarde faite avec des avertissements (fichiers non sauvegardés, journal non écrit).\n";
    return out.str();
}

std::string Usage(const Command& command) {
    std::ostringstream out;
    out << "Usage : zav [--root DIR] " << command.synopsis << "\n" << command.summary << "\n";
    out << "\nOptions :\n";
    appendOptions(out, command.options);
    // The common options come from here and not from the table, so even help, whose own list is
    // empty, has something under the heading.
    appendOptions(out, {kRoot, {"-h, --help", "cette aide"}});
    // The single example of init gives "Exemple :", the two of backup give "Exemples :".
    out << "\nExemple" << (command.example.size() > 1 ? "s" : "") << " :\n";
    for (const char* line : command.example) out << "  $ " << line << "\n";
    return out.str();
}

std::string ManPage(const std::string& version) {
    std::ostringstream out;
    // Requests such as .SH and .TP count only at the start of a line, so a text must be closed by
    // a newline before the next request. Prose goes through roff(), but literals that hold
    // requests or font changes are escaped by hand, since roff() would turn their backslashes into
    // printed ones. version goes unescaped into a quoted .TH argument, so it must hold no double
    // quote.
    out << ".TH ZAV 1 \"\" \"zav " << version << "\" \"Commandes\"\n"
        << ".SH NOM\nzav \\- sauvegarde et restauration des dossiers de gestion\n"
        << ".SH SYNOPSIS\n.B zav\n[\\fB\\-\\-root\\fR \\fIDIR\\fR] \\fICOMMANDE\\fR [\\fIOPTIONS\\fR]\n"
        << ".br\n.B zav\n\\fICOMMANDE\\fR \\fB\\-\\-help\\fR\n.br\n.B zav \\-\\-version\n"
        << ".SH DESCRIPTION\n"
        << roff(
               "zav sauvegarde les dossiers de gestion d'une installation dans des archives ZIP "
               "(niveau 9, chiffrées au besoin), les vérifie, les envoie à une sauvegarde en ligne et les "
               "restaure sans risque : chaque fichier est d'abord extrait à côté de sa cible et mis en place "
               "seulement quand toute l'extraction a réussi.")
        << "\n.PP\n"
        << roff(
               "Les chemins sont donnés et affichés en chemins POSIX ; un chemin relatif part du répertoire "
               "courant. Les questions ne sont posées que sur un terminal ; sans terminal elles reçoivent "
               "« non », sauf avec --yes. La progression va sur la sortie d'erreur, les résultats sur la "
               "sortie standard.")
        << "\n.SH COMMANDES\n";
    for (const Command& command : kCommands) {
        out << ".SS " << roff(command.name) << "\n.nf\n";
        // Each line is escaped on its own because roff() guards just the first character it is
        // given. The loop clears first after one pass, so "zav " heads the first line only.
        // Between .nf and .fi the table's line breaks and indents are kept; filled text would run
        // them together.
        std::istringstream lines(command.synopsis);
        bool first = true;
        for (std::string line; std::getline(lines, line); first = false)
            out << roff(first ? "zav " + line : line) << "\n";
        out << ".fi\n.PP\n" << roff(command.summary) << "\n";
        // .TP takes the next line as the tag and what follows as its indented body, hence one line
        // for the spelling and one for the text.
        for (const Option& option : command.options)
            out << ".TP\n.B " << roff(option.spelling) << "\n" << roff(option.text) << "\n";
        out << ".PP\nExemple :\n.PP\n.nf\n.RS\n";
        for (const char* line : command.example) out << roff(std::string("$ ") + line) << "\n";
        out << ".RE\n.fi\n";
    }
    // The remaining sections do not follow the table. The note on demonstration folders created at
    // first use is added here to kRoot's text and is also written out in Usage().
    out << ".SH OPTIONS COMMUNES\n"
        << ".TP\n.B " << roff(kRoot.spelling) << "\n"
        << roff(kRoot.text) << roff(" ; créée avec des dossiers de démonstration au premier usage.") << "\n"
        << ".TP\n.B \\-h, \\-\\-help\n"
        << roff("l'aide de zav, ou de la commande qui précède.") << "\n"
        << ".TP\n.B \\-V, \\-\\-version\n"
        << roff("la version de zav.") << "\n"
        << ".SH CODES DE SORTIE\n"
        << ".TP\n.B 0\nsuccès\n.TP\n.B 1\n"
        << roff("l'opération a échoué (son message est sur la sortie d'erreur)")
        << "\n.TP\n.B 2\nusage incorrect\n.TP\n.B 3\n"
        << roff("annulé (Ctrl-C, ou « non » à une question)") << "\n"
        << ".TP\n.B 4\n"
        << roff(
               "la sauvegarde est faite, avec des avertissements : des fichiers non sauvegardés, "
               "ou un journal des événements qui n'a pas reçu la sauvegarde")
        << "\n"
        << ".SH ENVIRONNEMENT\n"
        << ".TP\n.B ZAV_ROOT\n"
        << roff("l'installation, quand --root n'est pas donné.") << "\n"
        << ".TP\n.B ZAV_PASSWORD\n"
        << roff("le mot de passe, quand --password-file n'est pas donné.") << "\n"
        << ".TP\n.B XDG_DATA_HOME\n"
        << roff(
               "l'installation par défaut est $XDG_DATA_HOME/zav, sinon ~/.local/share/zav ; "
               "zav gui --install-entry écrit dans $XDG_DATA_HOME/applications.")
        << "\n"
        << ".TP\n.B DISPLAY, WAYLAND_DISPLAY\n"
        << roff("l'écran de zav gui.") << "\n"
        << ".SH FICHIERS\n"
        << ".TP\n.I ROOT/zav.ini\n"
        << roff("les réglages de l'installation (lecteurs, répertoires, applications).") << "\n"
        << ".TP\n.I ROOT/Dossiers.db\n"
        << roff("les dossiers inscrits.") << "\n"
        << ".TP\n.I ROOT/C/ZAV/Sauvegardes\n"
        << roff("le répertoire des sauvegardes par défaut.") << "\n"
        << ".TP\n.I ROOT/C/ZAV/Dossiers\n"
        << roff("les dossiers de démonstration.") << "\n"
        << ".TP\n.I ~/.local/share/applications/zav.desktop\n"
        << roff("l'entrée de menu de zav gui --install-entry.") << "\n"
        << ".SH VOIR AUSSI\n.BR unzip (1),\n.BR xdg\\-open (1)\n";
    return out.str();
}

std::string BashCompletion() {
    std::ostringstream out;
    std::set<std::string> words;
    // The set drops duplicates and sorts, so the words come out alphabetically and not in table
    // order. The same list completes the command itself and the argument of help.
    for (const Command& command : kCommands) words.insert(firstWord(command.name));
    // The script first finds the command: the first word before the cursor that is not an option,
    // the word after --root being skipped as its value. i stays on that command, and the
    // subcommand tests further down rely on it. In "zav --root d folder cr", --root is word 1, i
    // jumps over word 2 and stops at folder, word 3; the cursor is on word 4, which equals i + 1,
    // so create is offered.
    out << "# bash completion for zav\n"
           "_zav() {\n"
           "  local cur=${COMP_WORDS[COMP_CWORD]} command= i\n"
           "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "    case ${COMP_WORDS[i]} in\n"
           "      --root) ((i++)) ;;\n"
           "      -*) ;;\n"
           "      *) command=${COMP_WORDS[i]}; break ;;\n"
           "    esac\n"
           "  done\n"
           "  local options='--root --help'\n"
           "  case $command in\n"
           "    '') COMPREPLY=($(compgen -W '";
    for (const std::string& word : words) out << word << " ";
    out << "--root --help --version' -- \"$cur\")); return ;;\n";
    // One branch per entry, labelled with its first word. bash runs the first branch that matches,
    // so a second entry with the same first word would never have its options offered.
    for (const Command& command : kCommands) {
        out << "    " << firstWord(command.name) << ") options+='";
        for (const Option& option : command.options) {
            // Cuts off the placeholder of the value: "--folder NOM|DIR" gives --folder, and
            // "--json", which has no blank, stays whole because substr accepts npos as a length.
            // The result lands between single quotes in the script, so a spelling must not contain
            // one.
            const std::string spelling = option.spelling;
            out << " " << spelling.substr(0, spelling.find(' '));
        }
        out << "' ;;\n";
    }
    // The order of the tests matters: a word that begins with a hyphen gets options; otherwise the
    // previous word may call for fixed values or a directory; otherwise a subcommand may be due.
    // Windows, application codes and subcommands are copied by hand from the table's texts and
    // must follow them.
    out << "  esac\n"
           "  if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W \"$options\" -- \"$cur\")); return; fi\n"
           "  case ${COMP_WORDS[COMP_CWORD-1]} in\n"
           "    --dialog) COMPREPLY=($(compgen -W 'backup wizard-backup wizard-restore' -- \"$cur\")); return ;;\n"
           "    --software) COMPREPLY=($(compgen -W 'COMPTA GESCOM PAIE' -- \"$cur\")); return ;;\n"
           "    --root|--dest) COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n"
           "  esac\n"
           "  case $command in\n"
           "    folder) [[ $COMP_CWORD -eq $((i + 1)) ]] && { COMPREPLY=($(compgen -W create -- \"$cur\")); return; } ;;\n"
           "    online) [[ $COMP_CWORD -eq $((i + 1)) ]] && { COMPREPLY=($(compgen -W config -- \"$cur\")); return; } ;;\n"
           "    schedule) [[ $COMP_CWORD -eq $((i + 1)) ]] && { COMPREPLY=($(compgen -W 'set list remove' -- \"$cur\")); return; } ;;\n"
           "    help) COMPREPLY=($(compgen -W '";
    for (const std::string& word : words) out << word << " ";
    // What no earlier test has answered falls back to file names, which suits the archive and
    // directory arguments. With -o filenames, readline treats the replies as paths, adding a slash
    // to directories and quoting blanks.
    out << "' -- \"$cur\")); return ;;\n"
           "  esac\n"
           "  COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "}\n"
           "complete -o filenames -F _zav zav\n";
    return out.str();
}

}  // namespace CommandHelp
