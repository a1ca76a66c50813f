/*
 * Takes the tool's arguments and streams, uses none, returns 0.
 */
#include "paper_size_tool/paper_size_tool.h"

int RunPaperSizeTool(int, char* const[], const std::string&, FILE*, FILE*) { return 0; }
