# fish completion for blankfill: its options, read from its own --help when
# this file loads so that they are always the program's (each with what it
# does), the values of those that take one, and the names of files and
# folders, which fish offers by itself.

for line in (command blankfill --help 2>/dev/null)
    # "  -t,--tab-stops N   tabs to ...": the names, the value, the words.
    set -l parts (string match -r -- '^  (-[-[:alnum:],]+)((?: [A-Z|:]+)?) +(.*)$' $line)
    or continue
    set -l option
    for name in (string split , -- $parts[2])
        if string match -q -- '--*' $name
            set -a option -l (string sub -s 3 -- $name)
        else
            set -a option -s (string sub -s 2 -- $name)
        end
    end
    set -l names (string split , -- $parts[2])
    if test -n "$parts[3]"
        switch $names[-1]
            case --spaces --tab-stops
                set -a option -x -a '2 4 8' # a size: the usual ones
            case --jobs
                set -a option -x -a (nproc 2>/dev/null) # a count of threads: the machine's
            case '*'
                set -a option -r
        end
    end
    complete -c blankfill $option -d $parts[4]
end
