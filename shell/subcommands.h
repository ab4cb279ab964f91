// workbench from the shell: check, download, upload and terminal as commands for scripts. They
// run the link's own operations (the port check, the download's sending rules, the uploads'
// receiving and the advanced upload's fetches), with the settings of SETUP.DBF in the working
// folder and options that override them, and without the full screen: data on standard
// output, messages on standard error, exit status 0 on success, 1 when the controller or a
// file failed, 2 for a wrong command line. Ctrl-C stops a transfer as Esc does in the editor.
#pragma once

// True when the word names a subcommand (then run_subcommand takes the whole command line).
bool is_subcommand(const char* word);
int run_subcommand(int argc, char** argv);
const char* subcommands_usage();
