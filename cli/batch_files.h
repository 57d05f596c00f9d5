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

// Refuses each item that would write a file that another item reads or an earlier item writes:
// its output leads to the input of any other item, earlier or later (the item that writes is
// the one at fault, as its output would replace that input before it is read), or to the file
// of an earlier output. inputs[i] and outputs[i] are item i's paths; refusals[i] (as many) gets
// the message that refuses it, naming the other item. Items already refused (refusals[i] not
// empty) write nothing; their inputs are kept as the others'.
void RefuseSharedFiles(const std::vector<std::string>& inputs,
                       const std::vector<std::string>& outputs, std::vector<std::string>& refusals);

}  // namespace tabrel
