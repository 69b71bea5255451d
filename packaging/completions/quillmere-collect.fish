# fish completion for quillmere-collect: its options, directories for
# TARGET and RESULT, and a file for --state.
complete -c quillmere-collect -f -a '(__fish_complete_directories (commandline -ct))'
complete -c quillmere-collect -l since -x -d 'Collect the files written at or after WHEN'
complete -c quillmere-collect -l exclude -x -d 'Leave out what a shell pattern matches'
complete -c quillmere-collect -l state -r -F -d 'Keep the state of the watch in FILE'
complete -c quillmere-collect -l poll -x -d 'Also check the whole tree every SECONDS'
complete -c quillmere-collect -l once -d 'Collect once now and exit'
complete -c quillmere-collect -l json -d 'Print JSON lines on standard output'
complete -c quillmere-collect -s v -l verbose -d 'Also name each copied file'
complete -c quillmere-collect -s q -l quiet -d 'Print nothing but errors'
complete -c quillmere-collect -s h -l help -d 'Show the help and exit'
complete -c quillmere-collect -s V -l version -d 'Show the version and exit'
