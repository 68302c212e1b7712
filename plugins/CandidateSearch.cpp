/*
 * Lists the plug-in candidates of one format through a separate worker process, and can run such a
 * search as a detached task. One request goes to the worker and one reply is checked and turned
 * into candidates or an error text. AsyncCandidateSearch shares its state with the task: the task
 * leaves the result there under the lock, and the owner polls takeResult for it.
 */
#include "plugins/CandidateSearch.h"
#include "platform/DetachedTask.h"

#include "plugins/ScannerSuperprocess.h"

namespace TavrelDAWPluginScan
{
// Returns candidates or an error, never both. A cancelled search has no candidates and may have no
// error either, so the caller must look at its own flag to tell it from a search that found
// nothing.
CandidateSearchResult runCandidateSearch(const juce::File& workerExecutable, const juce::String& format,
                                         const juce::StringArray& searchPaths, const std::atomic<bool>& cancelled,
                                         int limitMs)
{
    CandidateSearchResult out;
    if (cancelled.load())
        return out;
    ScanRequest request;
    request.phase = phaseEnumeration;
    request.token = makeScanToken();
    request.format = format;
    // A fixed label: the folders to search travel as XML in the description instead.
    request.path = "candidate-search";
    juce::XmlElement paths("SEARCH_PATHS");
    for (const auto& p : searchPaths)
        paths.createNewChildElement("PATH")->setAttribute("value", p);
    request.description = paths.toString();

    ScannerSuperprocess worker(workerExecutable);
    if (!worker.isLaunched() || !worker.sendRequest(encodeScanRequest(request)))
        out.error = "Nao foi possivel iniciar a busca de " + format + ".";
    else
    {
        std::unique_ptr<juce::XmlElement> reply;
        const auto wait = worker.waitForReply(
            juce::Time::getMillisecondCounterHiRes(), limitMs, [&cancelled] { return cancelled.load(); }, reply);
        if (wait == ScannerSuperprocess::deadlinePassed)
            out.error = "A busca de " + format + " excedeu o tempo limite. Tente novamente.";
        else if (wait == ScannerSuperprocess::connectionWasLost)
            out.error = "O processo de busca de " + format + " foi interrompido.";
        else if (wait == ScannerSuperprocess::replied)
        {
            // Only the answer to this very request is believed.
            auto* list = reply != nullptr ? reply->getChildByName("CANDIDATES") : nullptr;
            if (reply == nullptr || !reply->hasTagName("SCAN_RESULT")
                || reply->getIntAttribute("protocol") != scanProtocolVersion
                || reply->getStringAttribute("token") != request.token || reply->getStringAttribute("format") != format
                || reply->getStringAttribute("phase") != "enumeration"
                || reply->getStringAttribute("status") != "enumerated" || list == nullptr)
                out.error = "Resposta invalida na busca de " + format + ".";
            else
                for (auto* c : list->getChildWithTagNameIterator("CANDIDATE"))
                    out.candidates.addIfNotAlreadyThere(c->getStringAttribute("id"));
        }
    }
    // Runs even when the launch or the request failed. A failure here replaces any earlier error,
    // and the candidates already read are dropped below.
    if (!worker.reapWorker())
        out.error = "Nao foi possivel encerrar o processo de busca de " + format + ".";
    if (out.error.isNotEmpty() || cancelled.load())
        out.candidates.clear();
    // A CANDIDATE without an id gives an empty string, removed here along with blank ones.
    out.candidates.removeEmptyStrings(true);
    return out;
}

AsyncCandidateSearch::AsyncCandidateSearch(SearchFunction search) : state(std::make_shared<State>())
{
    // The task holds the state and not this object, since the destructor raises the flag without
    // waiting for the task to end.
    auto shared = state;
    const bool started = tavrelplatform::launchDetached([shared, search = std::move(search)] {
        CandidateSearchResult result;
        if (!shared->cancelled.load())
        {
            // An exception becomes an error text, so the polling owner still gets an answer.
            try
            {
                result = search(shared->cancelled);
            }
            catch (const std::exception& e)
            {
                result = { {}, e.what() };
            }
            catch (...)
            {
                result = { {}, "Falha ao procurar plugins." };
            }
        }
        std::lock_guard<std::mutex> lock(shared->lock);
        if (!shared->cancelled.load())
            shared->result = std::move(result);
    });
    if (!started)
    {
        std::lock_guard<std::mutex> lock(state->lock);
        // A failed launch is delivered like a finished search, by the first takeResult.
        state->result = CandidateSearchResult { {}, "Nao foi possivel iniciar a busca." };
    }
}

AsyncCandidateSearch::~AsyncCandidateSearch()
{
    state->cancelled = true;
}

std::optional<CandidateSearchResult> AsyncCandidateSearch::takeResult()
{
    std::lock_guard<std::mutex> lock(state->lock);
    auto out = std::move(state->result);
    // Moving from an optional leaves it engaged; without the reset the next call would return an
    // emptied result instead of nothing.
    state->result.reset();
    return out;
}
} // namespace TavrelDAWPluginScan
