/*
 * Runs a quit as a small state machine around quitPending: requestQuit() starts the clock and the
 * closing, handleAsyncUpdate() either finishes the quit or starts the poll, and timerCallback()
 * polls until the flow is ready or out of time. The poll does not delete the window itself; it
 * goes back to handleAsyncUpdate() through triggerQuitUpdate(), so the deletion happens in one
 * place.
 */
#include "app/QuitFlow.h"

#include "platform/QuitSteps.h"

QuitFlow::QuitFlow(Host& h, OperationCounter& c, int maxWait, std::function<juce::uint32()> clockSource)
    : host(h), counter(c), maxWaitMs(maxWait), clock(std::move(clockSource))
{
}

void QuitFlow::operationsDrained(void* owner)
{
    if (owner != nullptr)
        static_cast<Host*>(owner)->triggerQuitUpdate();
}

void QuitFlow::requestQuit()
{
    if (quitPending)
        return;
    // Set before beginClosing(), because the update that call may trigger does nothing while this
    // is false.
    quitPending = true;
    tavrelplatform::quitsteps::begin("pedido de saida; novas operacoes recusadas");
    waitStartedMs = clock();
    counter.beginClosing(); // may trigger the asynchronous update at once
    if (host.hasMainComponent())
        host.beginClosingMainComponent();
}

bool QuitFlow::readyToClose()
{
    if (! counter.isClosedAndDrained())
        return false;
    return ! host.hasMainComponent() || host.isMainComponentIdle();
}

bool QuitFlow::giveUpIfTooLong()
{
    // The unsigned subtraction stays right when the millisecond counter wraps: a start at
    // 0xFFFFFFF0 and a clock of 0x10 give 32 ms.
    if ((juce::int64) (clock() - waitStartedMs) < maxWaitMs)
        return false;

    juce::Logger::writeToLog("SHUTDOWN: operacoes em andamento nao terminaram em " + juce::String(maxWaitMs / 1000)
                             + " s (em_andamento=" + juce::String(counter.inFlight())
                             + "); encerrando sem apagar a janela principal");
    host.stopQuitPolling();
    quitPending = false;
    tavrelplatform::quitsteps::step("laco de mensagens encerrando (janela principal mantida)");
    host.quitFramework();
    return true;
}

void QuitFlow::handleAsyncUpdate()
{
    counter.clearDrainNotified();
    if (! quitPending)
        return;

    if (! readyToClose())
    {
        tavrelplatform::quitsteps::step("esperando operacoes em andamento");
        if (! giveUpIfTooLong())
            host.startQuitPolling(1);
        return;
    }

    host.stopQuitPolling();
    tavrelplatform::quitsteps::step("apagando a janela principal");
    host.deleteMainWindow();
    tavrelplatform::quitsteps::step("janela principal apagada");
    counter.reopenIfDrained();
    quitPending = false;
    host.quitFramework();
}

void QuitFlow::timerCallback()
{
    if (! quitPending)
    {
        host.stopQuitPolling();
        return;
    }
    if (readyToClose())
    {
        host.stopQuitPolling();
        host.triggerQuitUpdate();
        return;
    }
    giveUpIfTooLong();
}
