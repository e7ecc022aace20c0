// swf_listing FILE [CHUNK]: loads a movie (SWF, CWS, ZWS, or an image or
// MP3 file wrapped as the loader does) in chunks of CHUNK bytes (default:
// all at once) and prints its load-state listing: header fields, the
// dictionary, and the control tags and placements of each frame.

#include "core/tests/FuzzPlatformPlayer.h"
#include "core/tests/MovieListing.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE [CHUNK]\n", argv[0]);
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    std::vector<uint8_t> file;
    uint8_t block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0)
        file.insert(file.end(), block, block + n);
    fclose(f);
    const size_t chunk = argc > 2 ? strtoul(argv[2], nullptr, 10) : file.size();
    int status = 0;
    RunWithFuzzPlayer([&](CorePlayer* player) {
        ScriptPlayer* movie = ScriptPlayer::Create(player);
        if (!movie) {
            status = 1;
            return;
        }
        movie->m_loadFlags = kLoadFlagEventMp3; // lets an MP3 file be recognised
        movieListing::PushInChunks(movie, file, [&] { return chunk ? chunk : 1; });
        movie->DeliverSniffedData();
        const movieListing::Listing l = movieListing::ListMovie(movie);
        fputs(l.header.c_str(), stdout);
        fputs(l.dictionary.c_str(), stdout);
        fputs(l.frames.c_str(), stdout);
        status = movie->m_status == kMovieGood ? 0 : 1;
        delete movie;
    });
    return status;
}
