# Prints, one a line, what zsh offers for a command line typed and
# completed with Tab as a user would: an interactive zsh on a pseudo-
# terminal (zpty), compinit with FOLDER first in fpath, in WORKDIR, each
# match collected as the completion function adds it.
#   zsh -f zsh_complete.zsh FOLDER WORKDIR 'blankfill --ta'
zmodload zsh/zpty || exit 2
zpty shell zsh -f -i
# The inner shell: nothing run by Enter, Tab completes, each match printed
# between marks, and once the completion ends a mark and an exit.
zpty -w shell "PS1=''; cd ${(q)2} && fpath=(${(q)1} \$fpath) && autoload -Uz compinit && compinit -u -D"
zpty -w shell 'bindkey "^I" complete-word; zstyle ":completion:*" list-grouped false'
zpty -w shell 'compadd() { local -a __hits; builtin compadd -A __hits "$@"; (( $#__hits )) && print -rl -- "" ${__hits/#/MATCH:} > /dev/tty; builtin compadd "$@" }'
# The marks are typed split by quotes: a line typed while the shell is
# still busy is echoed by the terminal, and zle shows it again as it reads
# it, so a mark typed whole would be read before the shell printed it.
zpty -w shell '__done() { print -rl -- "" END-OF-"MATCHES" > /dev/tty; exit }'
zpty -w shell 'compprefuncs=(); comppostfuncs=(__done); print -r RE"ADY"'
zpty -r -m shell out '*READY*' || exit 3
zpty -w -n shell "$3"$'\t'
zpty -r -m shell out '*END-OF-MATCHES*' || exit 4
zpty -d shell
print -rl -- ${(M)${(f)out//$'\r'/}:#MATCH:*} | sed 's/^MATCH://' | LC_ALL=C sort -u
