// Which files the conversions of one --output-dir batch read and write, and the conversions
// that the batch refuses because an earlier one reads or writes the same file: converted one
// after the other, the later one would meet the earlier one's output instead of its own file.
#pragma once

#include <string>
#include <vector>

namespace tabrel {

// What stands for the file that path leads to, for telling whether two conversions of a batch
// touch the same file: its identity on the disk (volume and file number) when it exists, else
// the path it would be made at, with symbolic links followed as the file layer follows them.
std::string FileKey(const std::string& path);

// Refuses, in the items' order, each item that would read or write a file that an earlier
// item reads or writes: its output leads to the file of an earlier output or to an earlier
// input, or its input is where an earlier output leads. inputs[i] and outputs[i] are item i's
// paths; refusals[i] (as many) gets the message that refuses it, naming the earlier item.
// Items already refused (refusals[i] not empty) take no part.
void RefuseSharedFiles(const std::vector<std::string>& inputs,
                       const std::vector<std::string>& outputs, std::vector<std::string>& refusals);

}  // namespace tabrel
